#include "vci/PresetProxyType.h"

#include "vci/base/TextConversion.h"

namespace vci {

PresetProxyType::PresetProxyType() = default;

PresetProxyType::PresetProxyType(const std::string& proxyHost, int proxyPort, const std::string& user,
                                 const std::string& secret)
    : host(widen(proxyHost)),
      port(proxyPort),
      userName(widen(user)),
      password(widen(secret)) {}

proxyscout::ProxyInfo PresetProxyType::getProxyInfo() { return {host, port, userName, password}; }

bool PresetProxyType::isConfigured() { return !host.empty(); }

}  // namespace vci
