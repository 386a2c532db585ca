#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <Poco/Path.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "PurgeHelperLauncher.h"

extern char** environ;

namespace vci {

namespace {

const char FOLDER_FAILED[] = "Couldn't create a folder for the uninstall helper: ";
const char SPAWN_FAILED[] = "Couldn't start the uninstall helper: ";
const char NULL_DEVICE[] = "/dev/null";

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

// The temporary directory is shared by every user: a predictable name could be
// a folder someone else planted, where they could swap the helper before it
// starts. mkdtemp makes a folder nobody else can write to.
std::string PurgeHelperLauncher::createPrivateFolder() {
    std::string pattern = Poco::Path::temp() + "vcipurge-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error(FOLDER_FAILED + std::string(std::strerror(errno)));
    }
    return pattern;
}

long PurgeHelperLauncher::currentProcessId() {
    return static_cast<long>(getpid());
}

// The helper outlives this process: it gets none of its open files (the log
// included) and no terminal streams, whose readers would otherwise wait for it.
void PurgeHelperLauncher::spawnDetached(const std::string& program, const std::vector<std::string>& arguments,
                                        const std::string& workingDirectory, long long lockHandle) {
    SpawnActions actions;
    for (int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        posix_spawn_file_actions_addopen(actions.get(), stream, NULL_DEVICE, stream == STDIN_FILENO ? O_RDONLY : O_WRONLY,
                                         0);
    }
    int firstClosed = STDERR_FILENO + 1;
    if (lockHandle >= 0) {
        posix_spawn_file_actions_adddup2(actions.get(), static_cast<int>(lockHandle), firstClosed);
        ++firstClosed;
    }
    posix_spawn_file_actions_addclosefrom_np(actions.get(), firstClosed);
    posix_spawn_file_actions_addchdir_np(actions.get(), workingDirectory.c_str());

    std::vector<std::string> argvStrings{program};
    argvStrings.insert(argvStrings.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : argvStrings) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    pid_t child = 0;
    const int result = posix_spawn(&child, program.c_str(), actions.get(), nullptr, argv.data(), environ);
    if (result != 0) {
        throw std::runtime_error(SPAWN_FAILED + std::string(std::strerror(result)));
    }
}

}  // namespace vci
