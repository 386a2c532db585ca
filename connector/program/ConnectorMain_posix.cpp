// The sample connector on Linux: SIGTERM, SIGINT and SIGHUP ask it to stop.

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "ConnectorMain.h"

namespace sampleconnector {
namespace program {

namespace {

// listenForStop blocks this set and waitForStop waits on it, so both must use the same one:
// sigtimedwait reliably collects a signal only while it is blocked and pending.
sigset_t stopSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGHUP);
    return signals;
}

}  // namespace

std::filesystem::path ownFile() {
    std::error_code error;
    // The link names the running executable itself, whatever argv[0] or the working directory
    // says.
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : self;
}

int ownProcessId() {
    return static_cast<int>(getpid());
}

bool makeOwnFolder(const std::filesystem::path& folder) {
    // A folder left by an earlier run counts as success and keeps the mode it already has.
    return mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

bool listenForStop() {
    const sigset_t signals = stopSignals();
    return sigprocmask(SIG_BLOCK, &signals, nullptr) == 0;
}

bool waitForStop(std::chrono::milliseconds interval) {
    const sigset_t signals = stopSignals();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(interval);
    // The nanosecond part must stay below one billion, hence the split: 1500 ms becomes 1 s and
    // 500000000 ns.
    const timespec timeout{static_cast<time_t>(seconds.count()),
                           static_cast<long>(std::chrono::nanoseconds(interval - seconds).count())};
    // A signal number means a stop request; a wait that runs out gives -1, hence false.
    return sigtimedwait(&signals, nullptr, &timeout) >= 0;
}

bool replaceFile(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::error_code error;
    std::filesystem::rename(from, to, error);
    return !error;
}

}  // namespace program
}  // namespace sampleconnector

int main(int argc, char** argv) {
    return sampleconnector::runConnector(std::vector<std::string>(argv + 1, argv + argc));
}
