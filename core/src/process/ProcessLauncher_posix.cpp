#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <poll.h>
#include <sys/syscall.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// This process's environment with the variables set to their values.
std::vector<std::string> environmentWith(const ProcessLauncher::Variables& variables) {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text(*entry);
        if (variables.count(text.substr(0, text.find('='))) == 0) entries.push_back(text);
    }
    for (const auto& [variable, value] : variables) entries.push_back(variable + "=" + value);
    return entries;
}

std::vector<std::string> environmentWith(const std::string& variable, const std::string& value) {
    return environmentWith(ProcessLauncher::Variables{{variable, value}});
}

// A process that has ended but is not yet reaped still answers kill(pid, 0).
bool isZombie(long processId) {
    std::FILE* stat = std::fopen(("/proc/" + std::to_string(processId) + "/stat").c_str(), "r");
    if (stat == nullptr) return false;
    char line[512] = {};
    const bool read = std::fgets(line, sizeof line, stat) != nullptr;
    std::fclose(stat);
    const char* afterName = read ? std::strrchr(line, ')') : nullptr;
    return afterName != nullptr && afterName[1] == ' ' && afterName[2] == 'Z';
}

}  // namespace

ProcessLauncher::Launch ProcessLauncher::start(const std::string& program, const std::vector<std::string>& arguments) {
    return start(program, arguments, InheritedHandle{});
}

ProcessLauncher::Launch ProcessLauncher::start(const std::string& program, const std::vector<std::string>& arguments,
                                               const InheritedHandle& inherited, const Variables& variables) {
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
    Variables added = variables;
    if (inherited.handle >= 0) {
        posix_spawn_file_actions_adddup2(actions.get(), static_cast<int>(inherited.handle),
                                         static_cast<int>(inherited.handle));
        added[inherited.variable] = std::to_string(inherited.handle);
    }
    if (!added.empty()) {
        environmentStrings = environmentWith(added);
        for (std::string& entry : environmentStrings) environment.push_back(entry.data());
        environment.push_back(nullptr);
    }

    Launch launch;
    pid_t pid = 0;
    if (::posix_spawn(&pid, program.c_str(), actions.get(), nullptr, argv.data(),
                      added.empty() ? environ : environment.data()) != 0) {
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

// A process id names the process until it is reaped; a descriptor for it tells
// its end even when it is not this one's child. Systems without such
// descriptors are asked every few milliseconds.
bool ProcessLauncher::waitForEnd(long processId, std::chrono::milliseconds limit) {
    if (processId <= 0) return true;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    const int descriptor = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(processId), 0));
    if (descriptor >= 0) {
        int ready;
        do {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd watched{descriptor, POLLIN, 0};
            ready = ::poll(&watched, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
        } while (ready < 0 && errno == EINTR);
        ::close(descriptor);
        return ready > 0;
    }
    if (errno == ESRCH) return true;
    while (::kill(static_cast<pid_t>(processId), 0) == 0 || errno == EPERM) {
        if (isZombie(processId)) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

long ProcessLauncher::currentProcessId() { return static_cast<long>(::getpid()); }

std::string ProcessLauncher::takeVariable(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    const std::string taken = value == nullptr ? std::string() : std::string(value);
    ::unsetenv(name.c_str());
    return taken;
}

}  // namespace vci
