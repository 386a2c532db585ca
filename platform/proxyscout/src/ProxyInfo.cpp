/*
 * Stores a proxy's address and credentials exactly as given, without checking any of them.
 */
#include "proxyscout/ProxyInfo.h"

#include <utility>

namespace proxyscout {

ProxyInfo::ProxyInfo(std::wstring proxyHost, int proxyPort, std::wstring user, std::wstring secret)
    : host(std::move(proxyHost)), port(proxyPort), userName(std::move(user)), password(std::move(secret)) {}

}  // namespace proxyscout
