#include "vci/EnvironmentProxyType.h"

#include <cerrno>
#include <climits>

#include "proxy/EnvironmentText.h"
#include "vci/base/TextConversion.h"
#include "vci/constants/EnvironmentVariables.h"

namespace vci {

EnvironmentProxyType::EnvironmentProxyType() {
    const std::optional<std::wstring> hostValue = environmentText(ENV_PROXY_HOST);
    if (!hostValue) return;
    host = *hostValue;
    if (const auto portValue = environmentText(ENV_PROXY_PORT)) port = parsePort(narrow(*portValue).c_str());
    if (const auto user = environmentText(ENV_PROXY_USERNAME)) userName = *user;
    if (const auto secret = environmentText(ENV_PROXY_PASSWORD)) password = *secret;
}

int EnvironmentProxyType::parsePort(const char* text) {
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || errno == ERANGE || value < INT_MIN || value > INT_MAX) return 0;
    return static_cast<int>(value);
}

proxyscout::ProxyInfo EnvironmentProxyType::getProxyInfo() { return {host, port, userName, password}; }

bool EnvironmentProxyType::isConfigured() { return !host.empty(); }

}  // namespace vci
