#pragma once

#include <memory>
#include <string>
#include <vector>

#include "proxyscout/Export.h"
#include "proxyscout/ProxyInfo.h"
#include "proxyscout/ProxyTypeIntf.h"
#include "proxyscout/SystemProxiesIntf.h"

namespace proxyscout {

// Answers which proxies to try for a URL: first each configured source, in the
// order given, then what the system's settings say for that URL.
class PROXYSCOUT_EXPORT ProxyProvider {
public:
    ProxyProvider(std::shared_ptr<SystemProxiesIntf> systemProxies,
                  std::vector<std::shared_ptr<ProxyTypeIntf>> sources);

    // An empty list means a direct connection. The list stays valid until the
    // next call.
    const std::vector<ProxyInfo>& getProxyListForUrl(const std::wstring& url);

private:
    std::shared_ptr<SystemProxiesIntf> systemProxies;
    std::vector<std::shared_ptr<ProxyTypeIntf>> sources;
    std::vector<ProxyInfo> proxies;
};

}  // namespace proxyscout
