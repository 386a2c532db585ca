/*
 * Answers proxy questions from environment variables. The URL's scheme picks the variable, its
 * value is reduced to a server this client can speak to, and the host is then checked against the
 * exclusion list. The result is DIRECT, or one PROXY entry followed by DIRECT as the fallback.
 */
#include "proxyscout/DefaultSystemProxies.h"

#include <cstdlib>
#include <sstream>
#include <string>

#include "ProxyText.h"

namespace proxyscout {

namespace {

// An empty variable counts as unset, so the upper-case name is still tried. One holding only
// blanks ends the search and gives an empty string.
std::string variable(const char* lowerName, const char* upperName) {
    for (const char* name : {lowerName, upperName}) {
        const char* value = std::getenv(name);
        if (value && *value) return text::trim(value);
    }
    return {};
}

std::string proxyVariableFor(const std::string& scheme) {
    if (scheme == "https" || scheme == "wss") return variable("https_proxy", "HTTPS_PROXY");
    if (scheme == "http" || scheme == "ws") return variable("http_proxy", "HTTP_PROXY");
    return {};
}

// "*.example", ".example" and "example" all shrink to "example", which covers example itself and
// a.example. The entry "ample" does not cover a.example, because the character before the suffix
// must be a dot.
bool bypassed(const std::string& host) {
    const std::string target = text::lower(host);
    std::istringstream list(variable("no_proxy", "NO_PROXY"));
    std::string entry;
    while (std::getline(list, entry, ',')) {
        entry = text::lower(text::trim(entry));
        if (entry == "*") return true;
        if (entry.rfind("*.", 0) == 0) entry.erase(0, 1);
        if (!entry.empty() && entry.front() == '.') entry.erase(0, 1);
        const auto colon = entry.rfind(':');
        // Only a single colon is taken as the start of a port: "example:443" becomes "example",
        // while an IPv6 address keeps its colons.
        if (colon != std::string::npos && entry.find(':') == colon) entry.erase(colon);
        if (entry.empty()) continue;
        if (target == entry) return true;
        if (target.size() > entry.size() && target.compare(target.size() - entry.size(), entry.size(), entry) == 0 &&
            target[target.size() - entry.size() - 1] == '.')
            return true;
    }
    return false;
}

// The proxy variable without its scheme; empty for a proxy this client cannot
// speak to (only plain HTTP proxies are supported).
std::string serverOf(const std::string& value) {
    const auto separator = value.find("://");
    if (separator == std::string::npos) return value;
    return text::lower(value.substr(0, separator)) == "http" ? value.substr(separator + 3) : std::string();
}

// Cutting at the last "@" also removes a password that itself contains an unescaped "@".
std::string withoutCredentials(const std::string& server) {
    const auto at = server.rfind('@');
    return at == std::string::npos ? server : server.substr(at + 1);
}

}  // namespace

DefaultSystemProxies::DefaultSystemProxies() = default;

DefaultSystemProxies::~DefaultSystemProxies() = default;

std::wstring DefaultSystemProxies::findProxyForURL(const std::wstring& url, const std::wstring& host) {
    const std::string narrowUrl = text::toUtf8(url);
    const auto separator = narrowUrl.find("://");
    if (separator == std::string::npos) return L"DIRECT";
    const std::string server = serverOf(proxyVariableFor(text::lower(narrowUrl.substr(0, separator))));
    // The server is empty for a scheme without a variable, an unset variable or an unsupported
    // kind of proxy.
    if (server.empty() || bypassed(text::toUtf8(host))) return L"DIRECT";
    return text::fromUtf8("PROXY " + server + "; DIRECT");
}

std::wstring DefaultSystemProxies::getAutoConfigURL() { return {}; }

std::wstring DefaultSystemProxies::getAutoDetectURL() { return {}; }

std::wstring DefaultSystemProxies::getManualServerList() {
    std::string list;
    for (const char* scheme : {"http", "https"}) {
        const std::string server = withoutCredentials(serverOf(proxyVariableFor(scheme)));
        if (server.empty()) continue;
        if (!list.empty()) list += ";";
        list += std::string(scheme) + "=" + server;
    }
    return text::fromUtf8(list);
}

}  // namespace proxyscout
