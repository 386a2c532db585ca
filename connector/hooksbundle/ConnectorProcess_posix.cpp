#include "ConnectorProcess.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "SampleConnectorLayout.h"

extern char** environ;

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

// A process that has ended but is not yet reaped still answers kill(pid, 0).
bool hasEnded(int pid) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
        return true;
    }
    if (kill(pid, 0) != 0) {
        return true;
    }
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    const auto close = text.rfind(')');
    return close == std::string::npos || (close + 2 < text.size() && text[close + 2] == 'Z');
}

bool waitUntilEnded(int pid) {
    const auto deadline = std::chrono::steady_clock::now() + WAIT_LIMIT;
    while (!hasEnded(pid)) {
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
    const int pid = recordedPid(fs::path(location) / RUN_FOLDER / PID_FILE);
    if (pid <= 0 || hasEnded(pid)) {
        return 0;
    }
    // A stale file may name a process id that now belongs to someone else: only
    // this installation's connector program counts.
    std::error_code error;
    const auto running = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
    const auto program = (fs::path(location) / SAMPLE_CONNECTOR_LAUNCHER).parent_path() / CONNECTOR_PROGRAM;
    if (error || !fs::equivalent(running, program, error) || error) {
        return 0;
    }
    return pid;
}

bool ConnectorProcess::start(const std::vector<std::string>& arguments) const {
    if (runningPid() != 0) {
        return true;
    }
    const std::string launcher = (fs::path(location) / SAMPLE_CONNECTOR_LAUNCHER).string();
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(launcher.c_str()));
    for (const auto& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);

    // Its own session: the connector outlives whoever started it and ignores the
    // starter's terminal.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    pid_t pid = 0;
    const int spawnError = posix_spawn(&pid, launcher.c_str(), nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    if (spawnError != 0) {
        return false;
    }

    const fs::path pidFile = fs::path(location) / RUN_FOLDER / PID_FILE;
    const auto deadline = std::chrono::steady_clock::now() + WAIT_LIMIT;
    while (recordedPid(pidFile) != pid) {
        if (hasEnded(pid)) {
            return false;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitUntilEnded(pid);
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
    kill(pid, SIGTERM);
    if (waitUntilEnded(pid)) {
        return true;
    }
    kill(pid, SIGKILL);
    return waitUntilEnded(pid);
}

}  // namespace sampleconnector
