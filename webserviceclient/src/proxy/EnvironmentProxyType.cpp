#include "vci/EnvironmentProxyType.h"

#include <cerrno>
#include <climits>

#include "proxy/EnvironmentText.h"
#include "vci/base/TextConversion.h"

namespace vci {

EnvironmentProxyType::EnvironmentProxyType() {
    const std::optional<std::wstring> hostValue = environmentText(HOST_VARIABLE);
    if (!hostValue) return;
    host = *hostValue;
    if (const auto portValue = environmentText(PORT_VARIABLE)) port = parsePort(narrow(*portValue).c_str());
    if (const auto user = environmentText(USERNAME_VARIABLE)) userName = *user;
    if (const auto secret = environmentText(PASSWORD_VARIABLE)) password = *secret;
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
