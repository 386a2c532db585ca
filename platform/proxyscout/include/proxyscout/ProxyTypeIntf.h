#pragma once

#include "proxyscout/Export.h"
#include "proxyscout/ProxyInfo.h"

namespace proxyscout {

// A source of one proxy that an application configures itself.
class PROXYSCOUT_EXPORT ProxyTypeIntf {
public:
    virtual ~ProxyTypeIntf() = default;
    virtual ProxyInfo getProxyInfo() = 0;
    virtual bool isConfigured() = 0;
};

}  // namespace proxyscout
