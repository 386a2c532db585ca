#pragma once

#include <Poco/Net/Context.h>
#include <Poco/Net/HTTPSessionInstantiator.h>

#include "http/TransferWatch.h"

namespace vci {

// Makes the sessions of one scheme: plain ones, or TLS ones over the given
// context. Each session is watched by the watch in force when it is made.
class WatchedSessionInstantiator : public Poco::Net::HTTPSessionInstantiator {
public:
    WatchedSessionInstantiator(TransferWatch* const& currentWatch, Poco::Net::Context::Ptr tlsContext);
    Poco::Net::HTTPClientSession* createClientSession(const Poco::URI& uri) override;

private:
    TransferWatch* const& currentWatch;
    Poco::Net::Context::Ptr tlsContext;
};

}  // namespace vci
