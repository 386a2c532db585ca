/*
 * Polls a condition until it holds or the deadline passes.
 */
#include "vci/testsupport/Waiting.h"

#include <thread>

namespace vci::testsupport {

bool waitUntil(const std::function<bool()>& predicate, std::chrono::milliseconds deadline,
               std::chrono::milliseconds poll) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!predicate()) {
        // The condition gets one last check, since it may have come true after the previous one.
        if (std::chrono::steady_clock::now() >= end) {
            return predicate();
        }
        std::this_thread::sleep_for(poll);
    }
    return true;
}

}  // namespace vci::testsupport
