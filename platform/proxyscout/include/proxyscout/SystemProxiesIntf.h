#pragma once

#include <string>

#include "proxyscout/Export.h"

namespace proxyscout {

// The operating system's proxy configuration.
class PROXYSCOUT_EXPORT SystemProxiesIntf {
public:
    virtual ~SystemProxiesIntf() = default;

    // The proxies to use for the URL, in the form of an automatic configuration
    // script's answer: "PROXY host:port; DIRECT". A PROXY entry may carry
    // percent-encoded credentials: "PROXY user:password@host:port".
    virtual std::wstring findProxyForURL(const std::wstring& url, const std::wstring& host) = 0;
    virtual std::wstring getAutoConfigURL() = 0;
    virtual std::wstring getAutoDetectURL() = 0;
    // "http=host:port;https=host:port"; empty when no proxy is set by hand.
    virtual std::wstring getManualServerList() = 0;
};

}  // namespace proxyscout
