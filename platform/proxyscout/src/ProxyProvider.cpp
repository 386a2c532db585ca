/*
 * Builds the list of proxies to try for a URL. Configured sources are added first; the system's
 * answer is then split at semicolons and each usable entry appended. The list is a member that is
 * cleared and refilled by each call, so a returned reference shows the latest result and
 * concurrent calls need outside locking.
 */
#include "proxyscout/ProxyProvider.h"

#include <sstream>
#include <utility>

#include <Poco/Exception.h>
#include <Poco/URI.h>

#include "ProxyText.h"

namespace proxyscout {

ProxyProvider::ProxyProvider(std::shared_ptr<SystemProxiesIntf> system,
                             std::vector<std::shared_ptr<ProxyTypeIntf>> configuredSources)
    : systemProxies(std::move(system)), sources(std::move(configuredSources)) {}

const std::vector<ProxyInfo>& ProxyProvider::getProxyListForUrl(const std::wstring& url) {
    proxies.clear();
    for (const auto& source : sources) {
        if (source && source->isConfigured()) proxies.push_back(source->getProxyInfo());
    }
    if (!systemProxies) return proxies;

    std::string host;
    try {
        host = Poco::URI(text::toUtf8(url)).getHost();
    } catch (const Poco::Exception&) {
        // An unreadable URL still gets the configured proxies; only the system's part is skipped.
        return proxies;
    }
    std::istringstream answer(text::toUtf8(systemProxies->findProxyForURL(url, text::fromUtf8(host))));
    std::string entry;
    while (std::getline(answer, entry, ';')) {
        entry = text::trim(entry);
        const auto blank = entry.find_first_of(" \t");
        const std::string kind = text::lower(entry.substr(0, blank));
        // The entries are tried in order, so a direct connection named first
        // means no proxy from the system for this URL.
        if (kind == "direct") break;
        if ((kind == "proxy" || kind == "http") && blank != std::string::npos) {
            // A malformed server is dropped and the next entry is still considered.
            if (auto proxy = text::parseServer(text::trim(entry.substr(blank)))) proxies.push_back(*proxy);
        }
    }
    return proxies;
}

}  // namespace proxyscout
