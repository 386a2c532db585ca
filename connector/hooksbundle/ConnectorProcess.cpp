#include "ConnectorProcess.h"

#include <chrono>
#include <fstream>
#include <thread>

#include "SampleConnectorLayout.h"

namespace fs = std::filesystem;

namespace sampleconnector {

namespace {

constexpr auto WAIT_LIMIT = std::chrono::seconds(10);
constexpr auto POLL_INTERVAL = std::chrono::milliseconds(20);

int recordedPid(const fs::path& pidFile) {
    std::ifstream in(pidFile);
    int pid = 0;
    in >> pid;
    return in ? pid : 0;
}

bool waitUntilEnded(int pid) {
    const auto deadline = std::chrono::steady_clock::now() + WAIT_LIMIT;
    while (!processes::hasEnded(pid)) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(POLL_INTERVAL);
    }
    return true;
}

}  // namespace

ConnectorProcess::ConnectorProcess(std::string installLocation) : location(std::move(installLocation)) {}

int ConnectorProcess::runningPid() const {
    const fs::path root = fs::u8path(location);
    const int pid = recordedPid(root / RUN_FOLDER / PID_FILE);
    if (pid <= 0 || processes::hasEnded(pid)) {
        return 0;
    }
    // A stale file may name a process id that now belongs to someone else: only
    // this installation's connector program counts.
    const fs::path program = (root / SAMPLE_CONNECTOR_LAUNCHER).parent_path() / CONNECTOR_PROGRAM;
    return processes::runsProgram(pid, program) ? pid : 0;
}

// The launcher may become the connector or start it and stay beside it; either
// way the connector is running once the run folder names a live connector.
bool ConnectorProcess::start(const std::vector<std::string>& arguments) const {
    if (runningPid() != 0) {
        return true;
    }
    const int launcher = processes::startDetached(fs::u8path(location) / SAMPLE_CONNECTOR_LAUNCHER, arguments);
    if (launcher == 0) {
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + WAIT_LIMIT;
    while (runningPid() == 0) {
        if (processes::hasEnded(launcher)) {
            return runningPid() != 0;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            processes::forceEnd(launcher);
            waitUntilEnded(launcher);
            return false;
        }
        std::this_thread::sleep_for(POLL_INTERVAL);
    }
    return true;
}

bool ConnectorProcess::stop() const {
    const int pid = runningPid();
    if (pid == 0) {
        return true;
    }
    processes::requestStop(pid);
    if (waitUntilEnded(pid)) {
        return true;
    }
    processes::forceEnd(pid);
    return waitUntilEnded(pid);
}

}  // namespace sampleconnector
