/*
 * Builds a throwaway installation by copying the built connector's bin tree, and observes it from
 * outside through its files and /proc. Steering appends to a results file, while the trace, the
 * recorded arguments and the process id are read from files under the same root.
 * runningConnectorPid is the centre: it trusts the id in the run file only after hasEnded and a
 * comparison of the executable, and both the destructor and waitForConnector build on it.
 */
#include "SampleInstallation.h"

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "SampleConnectorLayout.h"
#include "vci/VciConstants.h"

namespace fs = std::filesystem;

namespace sampleconnector {

namespace {
// A file that is missing or cannot be opened reads as empty text, so a trace not yet written
// becomes an empty list.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// A separator at the very end adds no empty part: "a,b," split at the comma gives "a" and "b", and
// empty text gives nothing.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator)) {
        parts.push_back(part);
    }
    return parts;
}
}  // namespace

SampleInstallation::SampleInstallation(std::string location) : root(std::move(location)) {
    fs::create_directories(root);
    fs::copy(fs::path(VCI_SAMPLE_CONNECTOR_DIR) / "bin", fs::path(root) / "bin", fs::copy_options::recursive);
}

SampleInstallation::~SampleInstallation() {
    const int pid = runningConnectorPid();
    if (pid != 0) {
        kill(pid, SIGKILL);
        // SIGKILL takes effect a little later, so this polls for at most 500 times 20 ms, ten
        // seconds. hasEnded also reaps the process if it is a child.
        for (int i = 0; i < 500 && !hasEnded(pid); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
}

std::string SampleInstallation::launcherPath() const {
    return (fs::path(root) / SAMPLE_CONNECTOR_LAUNCHER).string();
}

std::string SampleInstallation::bundleFolder() const {
    return (fs::path(launcherPath()).parent_path() / vci::HOOKS_BUNDLE_PATH).string();
}

void SampleInstallation::steer(const std::string& operation, int code) const {
    // Appending keeps the codes steered earlier for other operations; each call adds one line such
    // as "stopConnector=5".
    std::ofstream(fs::path(root) / RESULTS_FILE, std::ios::app) << operation << "=" << code << "\n";
}

std::vector<std::vector<std::string>> SampleInstallation::trace() const {
    std::vector<std::vector<std::string>> calls;
    for (const auto& line : split(readFile(fs::path(root) / TRACE_FILE), '\n')) {
        calls.push_back(split(line, '\t'));
        // split drops an empty last field, so it is put back: a line of "x", tab, "y", tab has
        // three fields, the last one empty.
        if (!line.empty() && line.back() == '\t') {
            calls.back().push_back("");
        }
    }
    return calls;
}

bool SampleInstallation::hasEnded(int pid) {
    int status = 0;
    // waitpid returns the id only for a child that has ended; for a process that is not a child it
    // fails, and signal 0 then tests whether the id exists.
    if (waitpid(pid, &status, WNOHANG) == pid || kill(pid, 0) != 0) {
        return true;
    }
    const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    // The program name stands in parentheses and may contain a ")" itself, so the last one is
    // sought. The state letter follows after one space; Z is a zombie, which has ended but still
    // has its id.
    const auto close = stat.rfind(')');
    return close == std::string::npos || (close + 2 < stat.size() && stat[close + 2] == 'Z');
}

int SampleInstallation::runningConnectorPid() const {
    std::ifstream in(fs::path(root) / RUN_FOLDER / PID_FILE);
    int pid = 0;
    // Ids of zero or below are refused because kill and waitpid would take them for process
    // groups.
    if (!(in >> pid) || pid <= 0 || hasEnded(pid)) {
        return 0;
    }
    std::error_code error;
    const auto program = fs::path(launcherPath()).parent_path() / CONNECTOR_PROGRAM;
    const auto running = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
    // An id can be reused by another program, so the executable must be this installation's.
    // Comparing the files rather than the path texts allows for links in the path.
    return !error && fs::equivalent(running, program, error) ? pid : 0;
}

int SampleInstallation::waitForConnector() const {
    for (int i = 0; i < 500; ++i) {
        if (int pid = runningConnectorPid()) {
            return pid;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return 0;
}

std::vector<std::string> SampleInstallation::recordedArguments() const {
    return split(readFile(fs::path(root) / RUN_FOLDER / ARGS_FILE), '\n');
}

std::vector<std::string> SampleInstallation::processArguments(int pid) {
    // Each argument in cmdline ends with a zero byte, so empty arguments survive the split. A
    // process that is gone gives an empty list, which the check before erase allows for.
    auto arguments = split(readFile("/proc/" + std::to_string(pid) + "/cmdline"), '\0');
    if (!arguments.empty()) {
        arguments.erase(arguments.begin());
    }
    return arguments;
}

}  // namespace sampleconnector
