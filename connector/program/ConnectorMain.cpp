#include "ConnectorMain.h"

#include <cstdio>
#include <fstream>

#include "SampleConnectorLayout.h"

namespace fs = std::filesystem;

namespace sampleconnector {

namespace {

constexpr std::chrono::seconds CHECK_INTERVAL{1};

bool writeFileAtomically(const fs::path& target, const std::string& content) {
    fs::path temporary = target;
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << content;
        if (!out.flush()) {
            return false;
        }
    }
    return program::replaceFile(temporary, target);
}

bool stillNamedAsRunning(const fs::path& pidFile, const std::string& ownPid) {
    std::ifstream in(pidFile);
    std::string recorded;
    std::getline(in, recorded);
    return recorded == ownPid;
}

}  // namespace

int runConnector(const std::vector<std::string>& arguments) {
    const fs::path self = program::ownFile();
    if (self.empty()) {
        std::fprintf(stderr, "cannot find the connector's own location\n");
        return 1;
    }
    // <installation>/bin/<platform>/<program>
    const fs::path runFolder = self.parent_path().parent_path().parent_path() / RUN_FOLDER;
    if (!program::makeOwnFolder(runFolder)) {
        std::fprintf(stderr, "cannot create the run folder\n");
        return 1;
    }
    // Listening starts before the process id is published, so that whoever
    // reads it can also stop the connector.
    if (!program::listenForStop()) {
        std::fprintf(stderr, "cannot listen for requests to stop\n");
        return 1;
    }

    std::string recordedArguments;
    for (const auto& argument : arguments) {
        recordedArguments += argument + "\n";
    }
    const std::string ownPid = std::to_string(program::ownProcessId());
    const fs::path pidFile = runFolder / PID_FILE;
    if (!writeFileAtomically(runFolder / ARGS_FILE, recordedArguments) ||
        !writeFileAtomically(pidFile, ownPid + "\n")) {
        std::fprintf(stderr, "cannot record the connector's start\n");
        return 1;
    }

    // Checking once a second also ends a connector whose installation was
    // removed or taken over, so none is left behind without a way to stop it.
    while (!program::waitForStop(CHECK_INTERVAL)) {
        if (!stillNamedAsRunning(pidFile, ownPid)) {
            return 0;
        }
    }
    if (stillNamedAsRunning(pidFile, ownPid)) {
        std::error_code error;
        fs::remove(pidFile, error);
    }
    return 0;
}

}  // namespace sampleconnector
