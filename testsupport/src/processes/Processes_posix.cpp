/*
 * Looks up, checks and kills processes by id, using signals and the /proc file system. Most
 * answers come from one entry there: the link to the program, the state or the command line. The
 * search by folder combines the program lookup with the check for an end.
 */
#include "vci/testsupport/Processes.h"

#include <signal.h>
#include <sys/wait.h>

#include "vci/testsupport/Files.h"

namespace vci::testsupport {

namespace {
std::string procFile(int pid, const std::string& name) { return "/proc/" + std::to_string(pid) + "/" + name; }
}  // namespace

bool processHasEnded(int pid) {
    int status = 0;
    // waitpid collects an ended child of this process; for others it fails, and signal 0 tests
    // whether the id exists.
    if (pid <= 0 || ::waitpid(pid, &status, WNOHANG) == pid || ::kill(pid, 0) != 0) {
        return true;
    }
    const std::string stat = readFile(procFile(pid, "stat"));
    // The program name stands in parentheses and may itself contain one, so the last counts: in
    // "42 (a) b) Z 1" the state is Z, a zombie that has ended but was not yet collected.
    const auto close = stat.rfind(')');
    return close == std::string::npos || (close + 2 < stat.size() && stat[close + 2] == 'Z');
}

void killProcess(int pid) {
    // Zero and negative ids would signal whole process groups.
    if (pid > 0) {
        ::kill(pid, SIGKILL);
    }
}

std::filesystem::path processProgram(int pid) {
    std::error_code error;
    const auto program = std::filesystem::read_symlink(procFile(pid, "exe"), error);
    return error ? std::filesystem::path() : program;
}

bool processRuns(int pid, const std::filesystem::path& program) {
    std::error_code error;
    return std::filesystem::equivalent(procFile(pid, "exe"), program, error) && !error;
}

std::vector<std::string> processArguments(int pid) {
    std::vector<std::string> arguments;
    const std::string text = readFile(procFile(pid, "cmdline"));
    std::size_t start = 0;
    // Arguments end in a zero byte, so "prog\0-a\0\0" gives "prog", "-a" and an empty one. The
    // program name is dropped afterwards.
    while (start < text.size()) {
        std::size_t end = text.find('\0', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        arguments.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    if (!arguments.empty()) {
        arguments.erase(arguments.begin());
    }
    return arguments;
}

std::vector<int> processesRunningFrom(const std::filesystem::path& folder) {
    // The slash keeps "/tmp/a" from matching "/tmp/ab/x". The links hold resolved paths, so the
    // folder must be given that way too.
    const std::string prefix = folder.string() + "/";
    std::vector<int> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        const int pid = std::stoi(name);
        try {
            if (processProgram(pid).string().rfind(prefix, 0) == 0 && !processHasEnded(pid)) found.push_back(pid);
        } catch (const std::exception&) {
            // It ended while being looked at.
        }
    }
    return found;
}

}  // namespace vci::testsupport
