/*
 * Answers proxy questions from the current user's Windows settings. Each question reads the
 * settings afresh into an owning object; if automatic configuration is on, WinHTTP is asked first,
 * and an empty string from that step sends control on to the manual server list and its bypass
 * patterns. Both routes end in the same script-style text, with DIRECT as the last entry.
 */
#include "proxyscout/DefaultSystemProxies.h"

#include <windows.h>

#include <winhttp.h>

#include <sstream>
#include <string>
#include <vector>

#include "ProxyText.h"

namespace proxyscout {

namespace {

// The user's proxy settings as WinHTTP reads them, freed with the object.
class UserSettings {
public:
    UserSettings() {
        // After a failed read the structure is cleared, so the accessors return empty strings and
        // the destructor finds no pointers to free.
        if (!::WinHttpGetIEProxyConfigForCurrentUser(&settings)) settings = WINHTTP_CURRENT_USER_IE_PROXY_CONFIG{};
    }
    ~UserSettings() {
        // WinHTTP allocates these strings and leaves it to the caller to release them with
        // GlobalFree.
        for (LPWSTR text : {settings.lpszAutoConfigUrl, settings.lpszProxy, settings.lpszProxyBypass}) {
            if (text != nullptr) ::GlobalFree(text);
        }
    }
    // A copy would hold the same pointers and free them a second time.
    UserSettings(const UserSettings&) = delete;
    UserSettings& operator=(const UserSettings&) = delete;

    bool autoDetect() const { return settings.fAutoDetect != FALSE; }
    std::wstring autoConfigUrl() const { return text(settings.lpszAutoConfigUrl); }
    std::wstring proxy() const { return text(settings.lpszProxy); }
    std::wstring bypass() const { return text(settings.lpszProxyBypass); }

private:
    static std::wstring text(LPCWSTR value) { return value == nullptr ? std::wstring() : std::wstring(value); }
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG settings{};
};

// Owns one WinHTTP session handle, opened without a proxy of its own. The handle is null when
// opening failed, so it has to be checked before use.
class Session {
public:
    Session()
        : handle(::WinHttpOpen(L"proxyscout", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                               WINHTTP_NO_PROXY_BYPASS, 0)) {}
    ~Session() {
        if (handle != nullptr) ::WinHttpCloseHandle(handle);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    HINTERNET handle;
};

// Splits at semicolons and white space. Neighbouring separators give no empty entries, so "a:1;
// b:2" yields just "a:1" and "b:2".
std::vector<std::string> entriesOf(const std::string& list) {
    std::vector<std::string> entries;
    std::string entry;
    for (char c : list) {
        if (c == ';' || c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            if (!entry.empty()) entries.push_back(entry);
            entry.clear();
        } else {
            entry += c;
        }
    }
    if (!entry.empty()) entries.push_back(entry);
    return entries;
}

// The server of the manual list for a scheme: "server" alone serves every
// scheme, "http=a;https=b" one each.
std::string manualServerFor(const std::string& list, const std::string& scheme) {
    // Remembers the first entry without a scheme as a fallback. An entry naming the scheme wins
    // even if it comes later: "p:1;https=q:2" gives q:2 for https and p:1 for http. With
    // "https=q:443" alone, http gets an empty string.
    std::string shared;
    for (const std::string& entry : entriesOf(list)) {
        const auto equals = entry.find('=');
        if (equals == std::string::npos) {
            if (shared.empty()) shared = entry;
        } else if (text::lower(entry.substr(0, equals)) == scheme) {
            return entry.substr(equals + 1);
        }
    }
    return shared;
}

// Whether the address pattern matches the host, with "*" for any run of
// characters, compared without case.
bool matches(const std::string& pattern, const std::string& host) {
    // Here star is the position of the latest "*" in the pattern, and resume is where in the host
    // the text after that "*" was last tried. "?" stands for exactly one character.
    std::size_t p = 0, h = 0, star = std::string::npos, resume = 0;
    while (h < host.size()) {
        if (p < pattern.size() && (pattern[p] == host[h] || pattern[p] == '?')) {
            ++p;
            ++h;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = h;
        } else if (star != std::string::npos) {
            // On a mismatch the latest "*" swallows one more character and matching restarts
            // behind it. For "*.example" and "a.example", the dot first fails against "a", the
            // star takes the "a", and the rest then matches. Going back to an earlier star is
            // never needed, since the latest one can absorb whatever that would have.
            p = star + 1;
            h = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    // The host is used up here, so anything left in the pattern other than stars means no match:
    // "*.example" does not match "example", which has no dot.
    return p == pattern.size();
}

// The bypass list: host patterns, and "<local>" for names without a dot.
bool bypassed(const std::string& list, const std::string& host) {
    const std::string target = text::lower(host);
    for (std::string entry : entriesOf(text::lower(list))) {
        if (entry == "<local>") {
            if (target.find('.') == std::string::npos) return true;
            // "<local>" is a keyword rather than a pattern, so it must not reach the matcher.
            continue;
        }
        const auto scheme = entry.find("://");
        if (scheme != std::string::npos) entry.erase(0, scheme + 3);
        if (matches(entry, target)) return true;
    }
    return false;
}

// WinHTTP's answer is a list of "host:port" servers; the interface speaks in the
// form of a configuration script's answer.
std::wstring scriptAnswer(const std::string& servers) {
    // "a:1;b:2" becomes "PROXY a:1; PROXY b:2; DIRECT"; an empty list becomes plain "DIRECT".
    std::string answer;
    for (const std::string& server : entriesOf(servers)) {
        answer += "PROXY " + server + "; ";
    }
    return text::fromUtf8(answer + "DIRECT");
}

// An empty result means that no automatic answer could be had and the caller should use the manual
// settings. "DIRECT" is a real answer and keeps the caller from looking further.
std::wstring proxyFromScript(const std::wstring& url, bool autoDetect, const std::wstring& scriptUrl) {
    Session session;
    if (session.handle == nullptr) return std::wstring();
    WINHTTP_AUTOPROXY_OPTIONS options{};
    if (autoDetect) {
        options.dwFlags |= WINHTTP_AUTOPROXY_AUTO_DETECT;
        options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
    }
    // Both sources may be set together; WinHTTP then tries detection before the named script.
    if (!scriptUrl.empty()) {
        options.dwFlags |= WINHTTP_AUTOPROXY_CONFIG_URL;
        // The options only borrow this pointer, so scriptUrl has to outlive the WinHTTP call
        // below.
        options.lpszAutoConfigUrl = scriptUrl.c_str();
    }
    // Lets WinHTTP sign in with the user's own credentials if the server holding the script asks
    // for them.
    options.fAutoLogonIfChallenged = TRUE;
    WINHTTP_PROXY_INFO info{};
    if (!::WinHttpGetProxyForUrl(session.handle, url.c_str(), &options, &info)) return std::wstring();
    std::wstring answer = L"DIRECT";
    if (info.dwAccessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY && info.lpszProxy != nullptr) {
        answer = scriptAnswer(text::toUtf8(info.lpszProxy));
    }
    // The answer already holds its own copy of the text. Both strings belong to the caller and are
    // freed whatever the access type was.
    if (info.lpszProxy != nullptr) ::GlobalFree(info.lpszProxy);
    if (info.lpszProxyBypass != nullptr) ::GlobalFree(info.lpszProxyBypass);
    return answer;
}

}  // namespace

DefaultSystemProxies::DefaultSystemProxies() = default;

DefaultSystemProxies::~DefaultSystemProxies() = default;

// An automatic configuration (detected or named) answers first, as the system's
// own clients do; without one, or when it gives no answer, the manual settings
// apply.
std::wstring DefaultSystemProxies::findProxyForURL(const std::wstring& url, const std::wstring& host) {
    // One reading serves the whole answer, so the automatic and manual steps work from the same
    // settings.
    const UserSettings settings;
    if (settings.autoDetect() || !settings.autoConfigUrl().empty()) {
        const std::wstring answer = proxyFromScript(url, settings.autoDetect(), settings.autoConfigUrl());
        if (!answer.empty()) return answer;
    }
    const std::string narrowUrl = text::toUtf8(url);
    const auto separator = narrowUrl.find("://");
    if (separator == std::string::npos) return L"DIRECT";
    const std::string server =
        manualServerFor(text::toUtf8(settings.proxy()), text::lower(narrowUrl.substr(0, separator)));
    if (server.empty() || bypassed(text::toUtf8(settings.bypass()), text::toUtf8(host))) return L"DIRECT";
    return scriptAnswer(server);
}

std::wstring DefaultSystemProxies::getAutoConfigURL() { return UserSettings().autoConfigUrl(); }

std::wstring DefaultSystemProxies::getAutoDetectURL() {
    // Detection searches the network through DHCP and DNS, so it is skipped unless the user has
    // switched it on.
    if (!UserSettings().autoDetect()) return std::wstring();
    LPWSTR detected = nullptr;
    if (!::WinHttpDetectAutoProxyConfigUrl(WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A, &detected) ||
        detected == nullptr) {
        return std::wstring();
    }
    // The text has to be copied before the buffer from WinHTTP is freed.
    const std::wstring url = detected;
    ::GlobalFree(detected);
    return url;
}

std::wstring DefaultSystemProxies::getManualServerList() {
    const std::string list = text::toUtf8(UserSettings().proxy());
    std::string result;
    // A lone "p:8080" is written out for both schemes, as "http=p:8080;https=p:8080"; entries for
    // other schemes, such as ftp, are left out.
    for (const char* scheme : {"http", "https"}) {
        const std::string server = manualServerFor(list, scheme);
        if (server.empty()) continue;
        if (!result.empty()) result += ";";
        result += std::string(scheme) + "=" + server;
    }
    return text::fromUtf8(result);
}

}  // namespace proxyscout
