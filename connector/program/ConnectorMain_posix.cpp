// The sample connector: records how it was started, then runs until it is told to
// stop (SIGTERM, SIGINT or SIGHUP) or its installation no longer names it as the
// running connector.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "SampleConnectorLayout.h"

namespace fs = std::filesystem;

namespace {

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
    std::error_code error;
    fs::rename(temporary, target, error);
    return !error;
}

bool stillNamedAsRunning(const fs::path& pidFile, const std::string& ownPid) {
    std::ifstream in(pidFile);
    std::string recorded;
    std::getline(in, recorded);
    return recorded == ownPid;
}

}  // namespace

int main(int argc, char** argv) {
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    if (error) {
        std::fprintf(stderr, "cannot find the connector's own location\n");
        return 1;
    }
    const fs::path runFolder = program.parent_path().parent_path().parent_path() / sampleconnector::RUN_FOLDER;
    if (mkdir(runFolder.c_str(), 0700) != 0 && errno != EEXIST) {
        std::perror("cannot create the run folder");
        return 1;
    }

    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGHUP);
    sigprocmask(SIG_BLOCK, &stopSignals, nullptr);

    std::string arguments;
    for (int i = 1; i < argc; ++i) {
        arguments += std::string(argv[i]) + "\n";
    }
    const std::string ownPid = std::to_string(getpid());
    const fs::path pidFile = runFolder / sampleconnector::PID_FILE;
    if (!writeFileAtomically(runFolder / sampleconnector::ARGS_FILE, arguments) ||
        !writeFileAtomically(pidFile, ownPid + "\n")) {
        std::fprintf(stderr, "cannot record the connector's start\n");
        return 1;
    }

    // Checking once a second also ends a connector whose installation was
    // removed or taken over, so none is left behind without a way to stop it.
    const timespec interval{1, 0};
    while (sigtimedwait(&stopSignals, nullptr, &interval) < 0) {
        if (!stillNamedAsRunning(pidFile, ownPid)) {
            return 0;
        }
    }
    if (stillNamedAsRunning(pidFile, ownPid)) {
        fs::remove(pidFile, error);
    }
    return 0;
}
