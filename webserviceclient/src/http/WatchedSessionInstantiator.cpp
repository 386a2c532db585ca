#include "http/WatchedSessionInstantiator.h"

#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPSClientSession.h>
#include <Poco/Net/SecureStreamSocketImpl.h>
#include <Poco/URI.h>

#include <utility>

#include "http/WatchedSession.h"

namespace vci {

WatchedSessionInstantiator::WatchedSessionInstantiator(TransferWatch* const& currentWatch,
                                                       Poco::Net::Context::Ptr tlsContext)
    : currentWatch(currentWatch), tlsContext(std::move(tlsContext)) {}

Poco::Net::HTTPClientSession* WatchedSessionInstantiator::createClientSession(const Poco::URI& uri) {
    Poco::Net::HTTPClientSession* session = nullptr;
    if (tlsContext.isNull()) {
        session = new WatchedSession<Poco::Net::HTTPClientSession>(currentWatch, uri.getHost(), uri.getPort());
    } else {
        session = new WatchedSession<Poco::Net::HTTPSClientSession>(currentWatch, uri.getHost(), uri.getPort(),
                                                                     tlsContext);
        // The handshake waits for the first request, by which time the watch
        // holds the connection and can end a handshake that stalls or drips.
        auto* secure = dynamic_cast<Poco::Net::SecureStreamSocketImpl*>(session->socket().impl());
        if (secure != nullptr) secure->setLazyHandshake(true);
    }
    if (!getProxyConfig().host.empty()) session->setProxyConfig(getProxyConfig());
    return session;
}

}  // namespace vci
