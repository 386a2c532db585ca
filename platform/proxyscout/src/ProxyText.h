#pragma once

#include <optional>
#include <string>

#include "proxyscout/ProxyInfo.h"

namespace proxyscout {
namespace text {

std::string toUtf8(const std::wstring& text);
std::wstring fromUtf8(const std::string& text);
std::string trim(const std::string& text);
std::string lower(std::string text);

// "[user[:password]@]host[:port]" with percent-encoded credentials; a missing
// port is 1080, the customary proxy port. Nothing for a malformed server.
std::optional<ProxyInfo> parseServer(const std::string& server);

}  // namespace text
}  // namespace proxyscout
