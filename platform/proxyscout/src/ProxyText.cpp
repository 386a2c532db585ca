/*
 * Text helpers shared by the proxy code: conversion between wide strings and UTF-8, trimming,
 * lower-casing and the parsing of one server entry. Parsing works inward, taking off credentials,
 * then a path, then the port, before the host is accepted.
 */
#include "ProxyText.h"

#include <cctype>

#include <Poco/NumberParser.h>
#include <Poco/URI.h>
#include <Poco/UnicodeConverter.h>

namespace proxyscout {
namespace text {

namespace {
constexpr int DEFAULT_PROXY_PORT = 1080;
}

std::string toUtf8(const std::wstring& text) {
    std::string result;
    Poco::UnicodeConverter::toUTF8(text, result);
    return result;
}

std::wstring fromUtf8(const std::string& text) {
    std::wstring result;
    Poco::UnicodeConverter::toUTF32(text, result);
    return result;
}

std::string trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

std::string lower(std::string text) {
    // Passing a negative char to tolower is undefined, hence the cast to unsigned char first.
    for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::optional<ProxyInfo> parseServer(const std::string& server) {
    std::string hostPort = server;
    std::string user, password;
    const auto at = hostPort.rfind('@');
    if (at != std::string::npos) {
        const std::string userInfo = hostPort.substr(0, at);
        hostPort = hostPort.substr(at + 1);
        const auto colon = userInfo.find(':');
        // Decoding follows the split, so an escaped colon stays in its part: "p%3Ass" becomes the
        // password "p:ss". Without a colon the whole text is the user name.
        Poco::URI::decode(userInfo.substr(0, colon), user);
        if (colon != std::string::npos) Poco::URI::decode(userInfo.substr(colon + 1), password);
    }
    const auto slash = hostPort.find('/');
    if (slash != std::string::npos) hostPort = hostPort.substr(0, slash);

    std::string host = hostPort;
    int port = DEFAULT_PROXY_PORT;
    const auto colon = hostPort.rfind(':');
    const auto bracket = hostPort.rfind(']');
    // A colon inside brackets belongs to an IPv6 address. "[::1]:3128" has port 3128, while
    // "[::1]" keeps the default port.
    if (colon != std::string::npos && (bracket == std::string::npos || colon > bracket)) {
        host = hostPort.substr(0, colon);
        unsigned parsed = 0;
        if (!Poco::NumberParser::tryParseUnsigned(hostPort.substr(colon + 1), parsed) || parsed == 0 ||
            parsed > 65535)
            return std::nullopt;
        port = static_cast<int>(parsed);
    }
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    if (host.empty()) return std::nullopt;
    return ProxyInfo(fromUtf8(host), port, fromUtf8(user), fromUtf8(password));
}

}  // namespace text
}  // namespace proxyscout
