/*
 * Works out the scheme and authority a client used from the request's headers and joins them into
 * a base URL with a closing slash. Each part is checked before it is used, because the result ends
 * up in the links of a reply. A bad value sets the malformed flag, while a missing host just
 * leaves the URL unset.
 */
#include "ForwardedBaseUrl.h"

#include <algorithm>
#include <cctype>

#include <Poco/Net/HTTPRequest.h>

namespace vci {

namespace {

// Room for a host of 255 characters, a colon and a port of five digits: 261 in all.
constexpr std::size_t MAX_AUTHORITY = 255 + 1 + 5;

std::string trimmed(const std::string& text) {
    const auto begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos) return std::string();
    return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

bool isPort(const std::string& text) {
    // The order matters: std::stoul gets one to five digits, so it can neither throw nor overflow.
    // 65536 passes the length test and fails the last one.
    return !text.empty() && text.size() <= 5 && std::all_of(text.begin(), text.end(), ::isdigit) &&
           std::stoul(text) <= 65535;
}

}  // namespace

bool ForwardedBaseUrl::isAuthority(const std::string& text) {
    if (text.empty() || text.size() > MAX_AUTHORITY) return false;
    std::size_t hostEnd = 0;
    if (text[0] == '[') {
        hostEnd = text.find(']');
        if (hostEnd == std::string::npos || hostEnd == 1) return false;
        if (!std::all_of(text.begin() + 1, text.begin() + static_cast<long>(hostEnd),
                         [](unsigned char c) { return std::isxdigit(c) || c == ':' || c == '.'; })) {
            return false;
        }
        // Steps past the bracket, so that after either branch hostEnd is the index just behind the
        // host.
        ++hostEnd;
    } else {
        hostEnd = text.find(':');
        if (hostEnd == std::string::npos) hostEnd = text.size();
        if (hostEnd == 0) return false;
        if (!std::all_of(text.begin(), text.begin() + static_cast<long>(hostEnd),
                         [](unsigned char c) { return std::isalnum(c) || c == '-' || c == '.'; })) {
            return false;
        }
    }
    if (hostEnd == text.size()) return true;
    // "host:" fails on its empty port, and an IPv6 address without brackets such as fe80::1 fails
    // because ":1" is no port.
    return text[hostEnd] == ':' && isPort(text.substr(hostEnd + 1));
}

ForwardedBaseUrl::Result ForwardedBaseUrl::of(const Poco::Net::HTTPRequest& request, const std::string& ownScheme) {
    Result result;
    std::string scheme = ownScheme;
    if (request.has(PROTO_HEADER)) {
        scheme = lowered(trimmed(request.get(PROTO_HEADER)));
        // A header that is present but empty, or that lists several schemes, is malformed too;
        // ownScheme serves only when the header is absent.
        if (scheme != "http" && scheme != "https") {
            result.malformed = true;
            return result;
        }
    }
    // Each proxy on the way adds its entry; the first is what the client used.
    std::string authority = request.get(HOST_HEADER, request.get(Poco::Net::HTTPRequest::HOST, ""));
    authority = trimmed(authority.substr(0, authority.find(',')));
    if (authority.empty()) return result;
    if (!isAuthority(authority)) {
        result.malformed = true;
        return result;
    }
    result.url = scheme + "://" + authority + "/";
    return result;
}

}  // namespace vci
