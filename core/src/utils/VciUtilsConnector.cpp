#include <string>
#include <vector>

#include "vci/ProcessLauncher.h"
#include "vci/VciUtils.h"

namespace vci {

namespace {

constexpr int LAUNCHER_STARTED = 0;
constexpr int LAUNCHER_NOT_STARTED = 88;
constexpr const char* UPDATE_FAILED_TRIGGER = "VCI_UPDATE_FAILED";

}  // namespace

int VciUtils::startVESPRAConnector(const std::string& launcher, bool updateFailed, const std::string& triggeredBy,
                                   const std::string& restartArgs) {
    std::vector<std::string> arguments;
    if (updateFailed) {
        arguments.insert(arguments.end(), {"-triggeredBy", UPDATE_FAILED_TRIGGER, "-originalTriggeredBy", triggeredBy});
        if (!restartArgs.empty()) arguments.insert(arguments.end(), {"-restartArgs", restartArgs});
    }
    return ProcessLauncher::start(launcher, arguments).running ? LAUNCHER_STARTED : LAUNCHER_NOT_STARTED;
}

}  // namespace vci
