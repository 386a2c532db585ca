#pragma once

#include <utility>

#include <Poco/Net/SocketAddress.h>

#include "TransferWatch.h"

namespace vci {

// An HTTP or HTTPS client session that hands its connection to the attempt's
// watch as soon as the connection stands, before any byte is exchanged.
template <typename Session>
class WatchedSession : public Session {
public:
    template <typename... Arguments>
    explicit WatchedSession(TransferWatch* watch, Arguments&&... arguments)
        : Session(std::forward<Arguments>(arguments)...), watch(watch) {}

protected:
    void connect(const Poco::Net::SocketAddress& address) override {
        Session::connect(address);
        if (watch != nullptr) watch->watchSocket(this->socket());
    }

private:
    TransferWatch* watch;
};

}  // namespace vci
