/*
 * Sits between an HTTP client and a server on loopback and breaks off one chosen answer after a
 * set number of bytes. One thread accepts connections and starts a worker for each, which passes
 * bytes both ways until a side closes. A request whose first line holds the wanted text starts the
 * count on the answer that follows. The workers share the flags for stopping and for a cut already
 * made.
 */
#include "vci/testsupport/CuttingRelay.h"

#include <algorithm>

#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/StreamSocket.h>

namespace vci::testsupport {

namespace {

constexpr const char* LOOPBACK = "127.0.0.1";
const Poco::Timespan POLL_INTERVAL(0, 50000);

}  // namespace

// Port 0 lets the system pick a free port, so baseUrl() must ask the bound socket for it.
CuttingRelay::CuttingRelay(unsigned short target, std::string request, std::size_t kept)
    : targetPort(target), cutRequest(std::move(request)), keptBytes(kept),
      socket(Poco::Net::SocketAddress(LOOPBACK, 0)), thread([this] { run(); }) {}

// The accepting thread is joined first, so no worker can be added while the list is being joined.
// Idle loops wake at least every 50 ms to see the flag.
CuttingRelay::~CuttingRelay() {
    stopping = true;
    thread.join();
    std::lock_guard<std::mutex> lock(mutex);
    for (auto& worker : workers) worker.join();
}

std::string CuttingRelay::baseUrl() const { return "http://127.0.0.1:" + std::to_string(port()) + "/"; }

void CuttingRelay::run() {
    while (!stopping) {
        if (!socket.poll(POLL_INTERVAL, Poco::Net::Socket::SELECT_READ)) continue;
        try {
            Poco::Net::StreamSocket client = socket.acceptConnection();
            std::lock_guard<std::mutex> lock(mutex);
            // The copied socket is a handle to the same connection, which keeps it open after this
            // scope ends.
            workers.emplace_back([this, client] { relay(client); });
        } catch (const Poco::Exception&) {
        }
    }
}

void CuttingRelay::relay(Poco::Net::StreamSocket client) {
    try {
        Poco::Net::StreamSocket server(Poco::Net::SocketAddress(LOOPBACK, targetPort));
        // Whether the answer now passing is the one to cut, and how much of it passed.
        bool cutting = false;
        std::size_t passed = 0;
        std::string requestStart;
        std::vector<char> buffer(64 * 1024);
        while (!stopping) {
            // The lists are built anew each round, because select leaves in them just the sockets
            // that are ready.
            Poco::Net::Socket::SocketList readable{client, server}, writable, failed;
            if (Poco::Net::Socket::select(readable, writable, failed, POLL_INTERVAL) == 0) continue;
            for (auto& ready : readable) {
                const bool fromClient = ready == client;
                Poco::Net::StreamSocket from(ready);
                Poco::Net::StreamSocket& to = fromClient ? server : client;
                int count = from.receiveBytes(buffer.data(), static_cast<int>(buffer.size()));
                if (count <= 0) return;
                // After a cut, requests are no longer matched, so a retry on a new connection gets
                // its whole answer.
                if (fromClient && !cut) {
                    // Only the request's first line matters; a short one may come in pieces.
                    requestStart = (requestStart + std::string(buffer.data(), static_cast<std::size_t>(count)))
                                       .substr(0, 4096);
                    const std::size_t lineEnd = requestStart.find("\r\n");
                    if (lineEnd != std::string::npos) {
                        if (requestStart.substr(0, lineEnd).find(cutRequest) != std::string::npos) {
                            cutting = true;
                            passed = 0;
                        }
                        requestStart.clear();
                    }
                }
                if (!fromClient && cutting) {
                    // With keptBytes 100 and answer pieces of 60 and 80 bytes, the first passes
                    // whole and the second is trimmed to 40.
                    count = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(count), keptBytes - passed));
                    passed += static_cast<std::size_t>(count);
                }
                // One send may take just part of the bytes, so the rest is offered again.
                for (int sent = 0; sent < count;) sent += to.sendBytes(buffer.data() + sent, count - sent);
                // With keptBytes 0 this holds as soon as the matching request is forwarded, and
                // the client gets no answer bytes.
                if (cutting && passed >= keptBytes) {
                    cut = true;
                    client.close();
                    server.close();
                    return;
                }
            }
        }
    } catch (const Poco::Exception&) {
        // Either side gone: the other goes with it when the sockets close.
    }
}

}  // namespace vci::testsupport
