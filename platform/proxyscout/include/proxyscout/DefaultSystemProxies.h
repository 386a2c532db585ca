#pragma once

#include "proxyscout/Export.h"
#include "proxyscout/SystemProxiesIntf.h"

namespace proxyscout {

// The proxy settings of the system the program runs on. On Linux these are the
// https_proxy, http_proxy and no_proxy variables, in lower or upper case, read
// at each question; automatic configuration is not offered there. On Windows
// they are the user's connection settings as WinHTTP reads them: an automatic
// configuration (detected or named) first, then the manual server and bypass list.
class PROXYSCOUT_EXPORT DefaultSystemProxies : public SystemProxiesIntf {
public:
    DefaultSystemProxies();
    ~DefaultSystemProxies() override;

    std::wstring findProxyForURL(const std::wstring& url, const std::wstring& host) override;
    std::wstring getAutoConfigURL() override;
    std::wstring getAutoDetectURL() override;
    std::wstring getManualServerList() override;
};

}  // namespace proxyscout
