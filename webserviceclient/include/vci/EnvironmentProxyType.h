#pragma once

#include <string>

#include "proxyscout/ProxyTypeIntf.h"
#include "vci/WebServiceClientExport.h"

namespace vci {

// The proxy named by QF_PROXY_HOST, QF_PROXY_PORT, QF_PROXY_USERNAME and
// QF_PROXY_PASSWORD, read once when the source is made.
class VCIWEBSERVICECLIENT_EXPORT EnvironmentProxyType : public proxyscout::ProxyTypeIntf {
public:
    // Throws std::range_error for a value that is not UTF-8 (where the
    // environment holds bytes).
    EnvironmentProxyType();

    proxyscout::ProxyInfo getProxyInfo() override;
    bool isConfigured() override;

    // Leading blanks, an optional sign and the digits up to the first other
    // character; 0 when there are none or the number does not fit an int.
    static int parsePort(const char* text);

private:
    std::wstring host;
    int port = 0;
    std::wstring userName;
    std::wstring password;
};

}  // namespace vci
