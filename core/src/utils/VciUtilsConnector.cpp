#include <string>
#include <vector>

#include "vci/ProcessLauncher.h"
#include "vci/VciUtils.h"
#include "vci/constants/ExitCodes.h"

namespace vci {

namespace {

constexpr const char* UPDATE_FAILED_TRIGGER = "VCI_UPDATE_FAILED";

}  // namespace

int VciUtils::startVESPRAConnector(const std::string& launcher, bool updateFailed, const std::string& triggeredBy,
                                   const std::string& restartArgs) {
    std::vector<std::string> arguments;
    if (updateFailed) {
        arguments.insert(arguments.end(), {"-triggeredBy", UPDATE_FAILED_TRIGGER, "-originalTriggeredBy", triggeredBy});
        if (!restartArgs.empty()) arguments.insert(arguments.end(), {"-restartArgs", restartArgs});
    }
    return ProcessLauncher::start(launcher, arguments).running ? ExitCodes::SUCCESS : ExitCodes::PROGRAM_NOT_STARTED;
}

}  // namespace vci
