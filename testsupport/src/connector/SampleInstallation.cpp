#include "vci/testsupport/SampleInstallation.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "SampleConnectorLayout.h"
#include "vci/VciConstants.h"
#include "vci/testsupport/Files.h"
#include "vci/testsupport/Processes.h"
#include "vci/testsupport/Waiting.h"

namespace fs = std::filesystem;

namespace vci::testsupport {

namespace {

constexpr std::chrono::seconds END_DEADLINE{10};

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

SampleInstallation::SampleInstallation(std::string location, bool owned)
    : root(std::move(location)), ownsConnector(owned) {}

SampleInstallation SampleInstallation::existing(std::string location) {
    return SampleInstallation(std::move(location), false);
}

SampleInstallation::~SampleInstallation() {
    if (!ownsConnector) {
        return;
    }
    const int pid = runningConnectorPid();
    if (pid != 0) {
        killProcess(pid);
        waitUntil([pid] { return processHasEnded(pid); }, END_DEADLINE);
    }
}

std::string SampleInstallation::launcherPath() const {
    return (fs::path(root) / SAMPLE_CONNECTOR_LAUNCHER).string();
}

std::string SampleInstallation::bundleFolder() const {
    return (fs::path(launcherPath()).parent_path() / vci::HOOKS_BUNDLE_PATH).string();
}

void SampleInstallation::steer(const std::string& operation, int code) const {
    std::ofstream(fs::path(root) / sampleconnector::RESULTS_FILE, std::ios::app) << operation << "=" << code << "\n";
}

std::vector<std::vector<std::string>> SampleInstallation::trace() const {
    std::vector<std::vector<std::string>> calls;
    for (const auto& line : split(readFile(fs::path(root) / sampleconnector::TRACE_FILE), '\n')) {
        calls.push_back(split(line, '\t'));
        if (!line.empty() && line.back() == '\t') {
            calls.back().push_back("");
        }
    }
    return calls;
}

int SampleInstallation::runningConnectorPid() const {
    std::ifstream in(fs::path(root) / sampleconnector::RUN_FOLDER / sampleconnector::PID_FILE);
    int pid = 0;
    if (!(in >> pid) || pid <= 0 || processHasEnded(pid)) {
        return 0;
    }
    return processRuns(pid, fs::path(launcherPath()).parent_path() / sampleconnector::CONNECTOR_PROGRAM) ? pid : 0;
}

int SampleInstallation::waitForConnector(std::chrono::milliseconds deadline) const {
    int pid = 0;
    waitUntil([&] { return (pid = runningConnectorPid()) != 0; }, deadline);
    return pid;
}

std::vector<std::string> SampleInstallation::recordedArguments() const {
    return split(readFile(fs::path(root) / sampleconnector::RUN_FOLDER / sampleconnector::ARGS_FILE), '\n');
}

}  // namespace vci::testsupport
