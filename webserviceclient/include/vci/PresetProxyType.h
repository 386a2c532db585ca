#pragma once

#include <string>

#include "proxyscout/ProxyTypeIntf.h"
#include "vci/WebServiceClientExport.h"

namespace vci {

// A proxy given in code; the one made without arguments is never configured.
class VCIWEBSERVICECLIENT_EXPORT PresetProxyType : public proxyscout::ProxyTypeIntf {
public:
    PresetProxyType();
    // Throws std::range_error for a text that is not UTF-8.
    PresetProxyType(const std::string& host, int port, const std::string& userName, const std::string& password);

    proxyscout::ProxyInfo getProxyInfo() override;
    bool isConfigured() override;

private:
    std::wstring host;
    int port = 0;
    std::wstring userName;
    std::wstring password;
};

}  // namespace vci
