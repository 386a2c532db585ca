#pragma once

#include <ios>
#include <utility>

#include <Poco/Net/HTTPSession.h>
#include <Poco/Net/SocketAddress.h>

#include "http/TransferWatch.h"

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

// An HTTP or HTTPS client session that hands its connection to the watch of the
// attempt in force as soon as the connection stands, before any byte is
// exchanged. It reads the watch from the transport's slot at each connection,
// since a kept session outlives the attempt that made it.
template <typename Session>
class WatchedSession : public Session, public ConnectionReader {
public:
    template <typename... Arguments>
    explicit WatchedSession(TransferWatch* const& watch, Arguments&&... arguments)
        : Session(std::forward<Arguments>(arguments)...), watch(watch) {}

    int readFromConnection(char* buffer, std::streamsize size) override { return this->read(buffer, size); }

protected:
    // Straight to the connection: the client session would otherwise answer a
    // failed write on a kept-alive session by connecting again on its own,
    // outside the attempts. A kept connection that fails is replaced by the
    // transport, once, before any answer came.
    int write(const char* buffer, std::streamsize length) override {
        return Poco::Net::HTTPSession::write(buffer, length);
    }

    void connect(const Poco::Net::SocketAddress& address) override {
        Session::connect(address);
        if (watch != nullptr) watch->watchSocket(this->socket());
    }

private:
    TransferWatch* const& watch;
};

}  // namespace vci
