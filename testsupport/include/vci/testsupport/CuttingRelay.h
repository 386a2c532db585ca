#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <Poco/Net/ServerSocket.h>

namespace vci::testsupport {

// A TCP relay on 127.0.0.1 in front of a server on another local port that
// passes every connection through, but for one answer: on the first connection
// that carries a request whose first line holds `cutRequest`, the answer to it
// is cut after `keptBytes` bytes (head included) and the connection is closed,
// as when a network drops. Connections after it pass whole.
class CuttingRelay {
public:
    CuttingRelay(unsigned short targetPort, std::string cutRequest, std::size_t keptBytes);
    ~CuttingRelay();
    CuttingRelay(const CuttingRelay&) = delete;
    CuttingRelay& operator=(const CuttingRelay&) = delete;

    unsigned short port() const { return socket.address().port(); }
    std::string baseUrl() const;
    bool hasCut() const { return cut.load(); }

private:
    void run();
    void relay(Poco::Net::StreamSocket client);

    unsigned short targetPort;
    std::string cutRequest;
    std::size_t keptBytes;
    Poco::Net::ServerSocket socket;
    std::atomic<bool> stopping{false};
    std::atomic<bool> cut{false};
    std::mutex mutex;
    std::vector<std::thread> workers;
    std::thread thread;
};

}  // namespace vci::testsupport
