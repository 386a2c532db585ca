#include "http/TransferWatch.h"

#include <algorithm>

namespace vci {

using Clock = std::chrono::steady_clock;

TransferWatch::TransferWatch(Clock::duration deadline, std::size_t minimumBytesPerSecond, Clock::duration rateWindow)
    : minimumBytesPerSecond(minimumBytesPerSecond), thread([this, deadline, rateWindow] { run(deadline, rateWindow); }) {}

TransferWatch::~TransferWatch() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    wake.notify_all();
    thread.join();
}

void TransferWatch::watchSocket(const Poco::Net::Socket& socket) {
    std::lock_guard<std::mutex> lock(mutex);
    connection.hold(socket);
    if (fired) connection.interrupt();
}

void TransferWatch::releaseSocket() {
    std::lock_guard<std::mutex> lock(mutex);
    connection.release();
}

void TransferWatch::progress(std::size_t bytes) { received += bytes; }

bool TransferWatch::expired() const {
    std::lock_guard<std::mutex> lock(mutex);
    return fired;
}

std::string TransferWatch::reason() const {
    std::lock_guard<std::mutex> lock(mutex);
    return why;
}

void TransferWatch::run(Clock::duration deadline, Clock::duration rateWindow) {
    std::unique_lock<std::mutex> lock(mutex);
    const Clock::time_point end = Clock::now() + deadline;
    const double windowSeconds = std::chrono::duration<double>(rateWindow).count();
    const double enough = static_cast<double>(minimumBytesPerSecond) * windowSeconds;
    Clock::time_point windowEnd = Clock::now() + rateWindow;
    std::size_t atWindowStart = 0;
    while (!stopping) {
        if (wake.wait_until(lock, std::min(end, windowEnd), [this] { return stopping; })) return;
        const Clock::time_point now = Clock::now();
        if (now >= end) {
            fire(DEADLINE_PASSED);
            return;
        }
        if (now >= windowEnd) {
            const std::size_t total = received.load();
            if (static_cast<double>(total - atWindowStart) < enough) {
                fire(TOO_SLOW);
                return;
            }
            atWindowStart = total;
            windowEnd = now + rateWindow;
        }
    }
}

void TransferWatch::fire(const char* reason) {
    fired = true;
    why = reason;
    connection.interrupt();
}

}  // namespace vci
