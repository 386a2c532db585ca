#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>

#include <Poco/Net/Socket.h>

#include "http/SocketInterrupter.h"

namespace vci {

// Watches one attempt from another thread: when its deadline passes, or fewer
// bytes arrive in a rate window than the minimum rate asks, it shuts the watched
// connection down, which ends whatever call is blocked on it (a TLS handshake
// included). The attempt then asks expired() to tell this from other failures.
class TransferWatch {
public:
    static constexpr const char* DEADLINE_PASSED = "deadline passed";
    static constexpr const char* TOO_SLOW = "peer sends below the minimum rate";

    TransferWatch(std::chrono::steady_clock::duration deadline, std::size_t minimumBytesPerSecond,
                  std::chrono::steady_clock::duration rateWindow);
    ~TransferWatch();
    TransferWatch(const TransferWatch&) = delete;
    TransferWatch& operator=(const TransferWatch&) = delete;

    // The connection to shut down from now on; one that arrives after the watch
    // fired is shut down at once.
    void watchSocket(const Poco::Net::Socket& socket);
    void releaseSocket();
    void progress(std::size_t bytes);
    bool expired() const;
    std::string reason() const;

private:
    void run(std::chrono::steady_clock::duration deadline, std::chrono::steady_clock::duration rateWindow);
    void fire(const char* why);

    const std::size_t minimumBytesPerSecond;
    mutable std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    bool fired = false;
    std::string why;
    std::atomic<std::size_t> received{0};
    SocketInterrupter connection;
    std::thread thread;
};

}  // namespace vci
