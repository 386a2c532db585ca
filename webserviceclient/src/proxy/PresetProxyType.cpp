#include "vci/PresetProxyType.h"

#include "vci/VciUtils.h"

namespace vci {

PresetProxyType::PresetProxyType() = default;

PresetProxyType::PresetProxyType(const std::string& proxyHost, int proxyPort, const std::string& user,
                                 const std::string& secret)
    : host(VciUtils::widen(proxyHost)),
      port(proxyPort),
      userName(VciUtils::widen(user)),
      password(VciUtils::widen(secret)) {}

proxyscout::ProxyInfo PresetProxyType::getProxyInfo() { return {host, port, userName, password}; }

bool PresetProxyType::isConfigured() { return !host.empty(); }

}  // namespace vci
