#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "vci/ProcessLauncher.h"

extern char** environ;

namespace vci {

namespace {

class SpawnActions {
public:
    SpawnActions() { posix_spawn_file_actions_init(&actions); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&actions); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
    posix_spawn_file_actions_t* get() { return &actions; }

private:
    posix_spawn_file_actions_t actions;
};

}  // namespace

ProcessLauncher::Launch ProcessLauncher::start(const std::string& program, const std::vector<std::string>& arguments) {
    return start(program, arguments, InheritedHandle{});
}

ProcessLauncher::Launch ProcessLauncher::start(const std::string& program, const std::vector<std::string>& arguments,
                                               const InheritedHandle& inherited) {
    std::vector<std::string> argvStrings{program};
    argvStrings.insert(argvStrings.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : argvStrings) argv.push_back(argument.data());
    argv.push_back(nullptr);

    // glibc's posix_spawn reports a failed exec as its result, unlike a fork
    // followed by exec, where the child would only exit later.
    // Duplicating a descriptor onto itself clears its close-on-exec flag in the
    // child only (glibc 2.29 and later), so no other program started meanwhile
    // from another thread gets it.
    SpawnActions actions;
    std::vector<std::string> environmentStrings;
    std::vector<char*> environment;
    if (inherited.handle >= 0) {
        posix_spawn_file_actions_adddup2(actions.get(), static_cast<int>(inherited.handle),
                                         static_cast<int>(inherited.handle));
        const std::string prefix = inherited.variable + "=";
        for (char** entry = environ; *entry != nullptr; ++entry) {
            if (std::string(*entry).compare(0, prefix.size(), prefix) != 0) environmentStrings.emplace_back(*entry);
        }
        environmentStrings.push_back(prefix + std::to_string(inherited.handle));
        for (std::string& entry : environmentStrings) environment.push_back(entry.data());
        environment.push_back(nullptr);
    }

    Launch launch;
    pid_t pid = 0;
    if (::posix_spawn(&pid, program.c_str(), actions.get(), nullptr, argv.data(),
                      inherited.handle >= 0 ? environment.data() : environ) != 0) {
        return launch;
    }
    launch.processId = pid;

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(SETTLE_MILLISECONDS);
    while (std::chrono::steady_clock::now() < deadline) {
        // WNOWAIT leaves an ended child waitable, so its exit code can still be read.
        siginfo_t info{};
        info.si_pid = 0;
        if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0) {
            launch.endedEarly = true;
            launch.earlyExitCode = info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status;
            return launch;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    launch.running = true;
    return launch;
}

int ProcessLauncher::waitForExit(long processId) {
    int status = 0;
    pid_t result;
    do {
        result = ::waitpid(static_cast<pid_t>(processId), &status, 0);
    } while (result < 0 && errno == EINTR);
    if (result < 0) return -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

}  // namespace vci
