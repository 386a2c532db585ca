#include "vci/EnvironmentProxyType.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "vci/VciUtils.h"

namespace vci {

EnvironmentProxyType::EnvironmentProxyType() {
    const char* hostValue = std::getenv(HOST_VARIABLE);
    if (!hostValue) return;
    host = VciUtils::widen(hostValue);
    if (const char* portValue = std::getenv(PORT_VARIABLE)) port = parsePort(portValue);
    if (const char* user = std::getenv(USERNAME_VARIABLE)) userName = VciUtils::widen(user);
    if (const char* secret = std::getenv(PASSWORD_VARIABLE)) password = VciUtils::widen(secret);
}

// Gives 0 when no number leads the text or it does not fit an int; trailing characters are
// ignored, so "8080x" gives 8080.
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
