#include "vci/installer/HandOver.h"

#include "vci/ProcessLauncher.h"
#include "vci/VciException.h"
#include "vci/installer/ExitCodes.h"

namespace vci {

namespace {

ProcessLauncher::Launch start(const std::string& executable, const std::vector<std::string>& arguments) {
    const ProcessLauncher::Launch launch = ProcessLauncher::start(executable, arguments);
    if (!launch.running) {
        throw VciException(HandOver::NOT_STARTED_MESSAGE, ExitCodes::NEW_INSTALLER_NOT_STARTED);
    }
    return launch;
}

}  // namespace

void HandOver::launch(const std::string& executable, const std::vector<std::string>& arguments) {
    start(executable, arguments);
}

int HandOver::launchAndWait(const std::string& executable, const std::vector<std::string>& arguments) {
    return ProcessLauncher::waitForExit(start(executable, arguments).processId);
}

}  // namespace vci
