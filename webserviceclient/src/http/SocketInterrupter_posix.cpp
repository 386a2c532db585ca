#include "http/SocketInterrupter.h"

#include <sys/socket.h>
#include <unistd.h>

#include <Poco/Net/SocketImpl.h>

namespace vci {

SocketInterrupter::~SocketInterrupter() { release(); }

void SocketInterrupter::hold(const Poco::Net::Socket& socket) {
    release();
    const poco_socket_t descriptor = socket.impl()->sockfd();
    if (descriptor != POCO_INVALID_SOCKET) handle = ::dup(descriptor);
}

void SocketInterrupter::release() {
    if (handle == POCO_INVALID_SOCKET) return;
    ::close(handle);
    handle = POCO_INVALID_SOCKET;
}

// Reading only: a blocked receive returns at once, and no later write of the
// owner meets a closed connection, which would raise SIGPIPE.
void SocketInterrupter::interrupt() {
    if (handle != POCO_INVALID_SOCKET) ::shutdown(handle, SHUT_RD);
}

}  // namespace vci
