#include "http/SocketInterrupter.h"

#include <Poco/Net/SocketImpl.h>

#include <winsock2.h>

namespace vci {

SocketInterrupter::~SocketInterrupter() { release(); }

void SocketInterrupter::hold(const Poco::Net::Socket& socket) {
    release();
    const poco_socket_t descriptor = socket.impl()->sockfd();
    if (descriptor == POCO_INVALID_SOCKET) return;
    WSAPROTOCOL_INFOW info;
    if (::WSADuplicateSocketW(descriptor, ::GetCurrentProcessId(), &info) != 0) return;
    handle = ::WSASocketW(FROM_PROTOCOL_INFO, FROM_PROTOCOL_INFO, FROM_PROTOCOL_INFO, &info, 0, WSA_FLAG_OVERLAPPED);
}

void SocketInterrupter::release() {
    if (handle == POCO_INVALID_SOCKET) return;
    ::closesocket(handle);
    handle = POCO_INVALID_SOCKET;
}

// Both directions: Winsock raises no signal when the owner writes afterwards (the
// write fails with an error), so a blocked send is woken as well as a receive.
void SocketInterrupter::interrupt() {
    if (handle != POCO_INVALID_SOCKET) ::shutdown(handle, SD_BOTH);
}

}  // namespace vci
