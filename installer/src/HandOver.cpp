#include "vci/installer/HandOver.h"

#include "vci/ProcessLauncher.h"
#include "vci/VciException.h"
#include "vci/installer/ExitCodes.h"

namespace vci {

namespace {

// An installer that could not be executed, or that ended at once with a failure
// (a library it needs is missing, say), did not start. One that already finished
// its work successfully did: a fast machine can complete a roll-over within the
// moment the launcher watches it.
ProcessLauncher::Launch start(const std::string& executable, const std::vector<std::string>& arguments) {
    const ProcessLauncher::Launch launch = ProcessLauncher::start(executable, arguments);
    const bool finishedItsWork = launch.endedEarly && launch.earlyExitCode == 0;
    if (!launch.running && !finishedItsWork) {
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
