/*
 * Holds what the handle of a release service does alike on each platform: it builds the base URL
 * and collects the log. One thread may append while others read or wait, so logText and logClosed
 * are touched only under the mutex, and each change wakes the waiters.
 */
#include "vci/testsupport/ReleaseServiceProcess.h"

#include <chrono>

namespace vci::testsupport {

std::string ReleaseServiceProcess::program() { return VCI_RELEASE_SERVICE; }

std::string ReleaseServiceProcess::baseUrl(const std::string& scheme) const {
    return scheme + "://127.0.0.1:" + std::to_string(portNumber) + "/";
}

std::string ReleaseServiceProcess::log() const {
    std::lock_guard<std::mutex> lock(mutex);
    return logText;
}

bool ReleaseServiceProcess::waitForLog(const std::string& text) {
    std::unique_lock<std::mutex> lock(mutex);
    // The wait also ends when the log closes, so the text is looked for once more to tell the two
    // apart.
    return changed.wait_for(lock, std::chrono::seconds(60),
                            [&] { return logText.find(text) != std::string::npos || logClosed; }) &&
           logText.find(text) != std::string::npos;
}

void ReleaseServiceProcess::appendLog(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex);
    logText += text;
    changed.notify_all();
}

void ReleaseServiceProcess::closeLog() {
    std::lock_guard<std::mutex> lock(mutex);
    logClosed = true;
    changed.notify_all();
}

}  // namespace vci::testsupport
