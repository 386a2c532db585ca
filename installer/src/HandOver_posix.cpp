#include "vci/installer/HandOver.h"

#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <cerrno>
#include <system_error>

#include "vci/VciException.h"
#include "vci/installer/ExitCodes.h"

extern char** environ;

namespace vci {

namespace {

// A shell reports a child killed by a signal this way; the caller still sees a
// failure rather than a success.
constexpr int SIGNAL_EXIT_BASE = 128;

// glibc's posix_spawn reports a failed exec as its own result, so "is it running
// right after the launch" is answered exactly, without the race a fork-then-exec
// launcher has (there a missing program only shows up later as exit code 72).
pid_t spawn(const std::string& executable, const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(executable.c_str()));
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);

    pid_t pid = 0;
    const int result = posix_spawn(&pid, executable.c_str(), nullptr, nullptr, argv.data(), environ);
    if (result != 0) {
        throw VciException(HandOver::NOT_STARTED_MESSAGE, ExitCodes::NEW_INSTALLER_NOT_STARTED);
    }
    return pid;
}

}  // namespace

void HandOver::launch(const std::string& executable, const std::vector<std::string>& arguments) {
    spawn(executable, arguments);
}

int HandOver::launchAndWait(const std::string& executable, const std::vector<std::string>& arguments) {
    const pid_t pid = spawn(executable, arguments);
    int status = 0;
    while (waitpid(pid, &status, 0) == -1) {
        if (errno != EINTR) {
            throw std::system_error(errno, std::generic_category(), "waiting for the new installer");
        }
    }
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    return SIGNAL_EXIT_BASE + WTERMSIG(status);
}

}  // namespace vci
