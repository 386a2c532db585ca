#pragma once

#include <Poco/Net/Socket.h>
#include <Poco/Net/SocketDefs.h>

namespace vci {

// Lets another thread end a blocking exchange: it keeps a handle of its own on a
// connected socket, so the socket stays the same object even when its owner
// closes it meanwhile, and shutting it down wakes any call blocked on it.
// Not synchronised: the caller serialises hold, release and interrupt.
class SocketInterrupter {
public:
    SocketInterrupter() = default;
    ~SocketInterrupter();
    SocketInterrupter(const SocketInterrupter&) = delete;
    SocketInterrupter& operator=(const SocketInterrupter&) = delete;

    // Replaces any socket held before; an unconnected socket is not held.
    void hold(const Poco::Net::Socket& socket);
    void release();
    // Shuts the held socket down for reading; nothing when none is held.
    void interrupt();

private:
    poco_socket_t handle = POCO_INVALID_SOCKET;
};

}  // namespace vci
