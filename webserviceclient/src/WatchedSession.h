#pragma once

#include <ios>
#include <utility>

#include <Poco/Net/SocketAddress.h>

#include "TransferWatch.h"

namespace vci {

// The bytes of a session's connection after the response head, read straight
// into the caller's buffer: what the session buffered first, then one receive
// call per read of up to the size asked for.
class ConnectionReader {
public:
    virtual int readFromConnection(char* buffer, std::streamsize size) = 0;

protected:
    ~ConnectionReader() = default;
};

// An HTTP or HTTPS client session that hands its connection to the attempt's
// watch as soon as the connection stands, before any byte is exchanged.
template <typename Session>
class WatchedSession : public Session, public ConnectionReader {
public:
    template <typename... Arguments>
    explicit WatchedSession(TransferWatch* watch, Arguments&&... arguments)
        : Session(std::forward<Arguments>(arguments)...), watch(watch) {}

    int readFromConnection(char* buffer, std::streamsize size) override { return this->read(buffer, size); }

protected:
    void connect(const Poco::Net::SocketAddress& address) override {
        Session::connect(address);
        if (watch != nullptr) watch->watchSocket(this->socket());
    }

private:
    TransferWatch* watch;
};

}  // namespace vci
