/*
 * Implements the process calls with POSIX signals and the /proc file system. ConnectorProcess
 * polls hasEnded after starting or signalling a process, and uses runsProgram to tell a live
 * connector from an unrelated process with the same id.
 */
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "ConnectorProcess.h"

extern char** environ;

namespace sampleconnector {
namespace processes {

// Its own session: the connector outlives whoever started it and ignores the
// starter's terminal.
int startDetached(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
    const std::string path = program.string();
    // The pointers borrow from path and arguments, which both outlive the spawn call; the array
    // must end with a null pointer.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const auto& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    pid_t pid = 0;
    const int spawnError = posix_spawn(&pid, path.c_str(), nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    return spawnError == 0 ? static_cast<int>(pid) : 0;
}

// A process that has ended but is not yet reaped still answers kill(pid, 0).
bool hasEnded(int pid) {
    int status = 0;
    // Succeeds just for an ended child of this process; for another process waitpid fails and the
    // checks below decide.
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
    // The program name in parentheses may itself contain a closing one, hence the search from the
    // end. In "42 (a) b) Z 1" the state letter sits two characters after the last parenthesis; Z
    // marks a zombie, which counts as ended.
    return close == std::string::npos || (close + 2 < text.size() && text[close + 2] == 'Z');
}

bool runsProgram(int pid, const std::filesystem::path& program) {
    std::error_code error;
    const auto running = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
    // Compares the files themselves, so two spellings of one path still match.
    return !error && std::filesystem::equivalent(running, program, error) && !error;
}

void requestStop(int pid) {
    kill(pid, SIGTERM);
}

void forceEnd(int pid) {
    kill(pid, SIGKILL);
}

}  // namespace processes
}  // namespace sampleconnector
