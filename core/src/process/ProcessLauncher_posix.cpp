#include <fcntl.h>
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

const char NULL_DEVICE[] = "/dev/null";

// This process's environment with `variable` set to `value`.
std::vector<std::string> environmentWith(const std::string& variable, const std::string& value) {
    std::vector<std::string> entries;
    const std::string prefix = variable + "=";
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (std::string(*entry).compare(0, prefix.size(), prefix) != 0) entries.emplace_back(*entry);
    }
    entries.push_back(prefix + value);
    return entries;
}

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
        environmentStrings = environmentWith(inherited.variable, std::to_string(inherited.handle));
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

// The detached program gets none of this process's open files (its log
// included) and no terminal streams, whose readers would otherwise wait for it.
long ProcessLauncher::startDetached(const std::string& program, const std::vector<std::string>& arguments,
                                    const std::string& workingDirectory, const InheritedHandle& inherited) {
    constexpr int INHERITED_DESCRIPTOR = STDERR_FILENO + 1;
    SpawnActions actions;
    // Moved first, so that a handle among the standard numbers is not lost
    // when those are replaced.
    if (inherited.handle >= 0) {
        posix_spawn_file_actions_adddup2(actions.get(), static_cast<int>(inherited.handle), INHERITED_DESCRIPTOR);
    }
    for (int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        posix_spawn_file_actions_addopen(actions.get(), stream, NULL_DEVICE, stream == STDIN_FILENO ? O_RDONLY : O_WRONLY,
                                         0);
    }
    posix_spawn_file_actions_addclosefrom_np(actions.get(),
                                             inherited.handle >= 0 ? INHERITED_DESCRIPTOR + 1 : INHERITED_DESCRIPTOR);
    posix_spawn_file_actions_addchdir_np(actions.get(), workingDirectory.c_str());

    std::vector<std::string> argvStrings{program};
    argvStrings.insert(argvStrings.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : argvStrings) argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<std::string> environmentStrings;
    std::vector<char*> environment;
    if (inherited.handle >= 0 && !inherited.variable.empty()) {
        environmentStrings = environmentWith(inherited.variable, std::to_string(INHERITED_DESCRIPTOR));
        for (std::string& entry : environmentStrings) environment.push_back(entry.data());
        environment.push_back(nullptr);
    }

    pid_t pid = 0;
    if (::posix_spawn(&pid, program.c_str(), actions.get(), nullptr, argv.data(),
                      environment.empty() ? environ : environment.data()) != 0) {
        return -1;
    }
    return static_cast<long>(pid);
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
