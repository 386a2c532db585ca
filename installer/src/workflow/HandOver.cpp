#include "vci/installer/HandOver.h"

#include "vci/InstallerLockFile.h"
#include "vci/ProcessLauncher.h"
#include "vci/VciConstants.h"
#include "vci/VciException.h"
#include "vci/constants/ExitCodes.h"

namespace vci {

namespace {

// An installer that could not be executed, or that ended at once with a failure
// (a library it needs is missing, say), did not start. One that already finished
// its work successfully did: a fast machine can complete a roll-over within the
// moment the launcher watches it.
// An installer that is not waited for tells the new one its process id: the new
// one removes older versions only once this one, which may run from one of
// them, has ended.
ProcessLauncher::Launch start(const std::string& executable, const std::vector<std::string>& arguments,
                              InstallerLockFile* lock, bool waitedFor) {
    ProcessLauncher::InheritedHandle inherited;
    if (lock != nullptr) {
        lock->prepareHandOver();
    }
    if (lock != nullptr && lock->isHeld()) {
        inherited.handle = lock->handle();
        inherited.variable = ENV_INSTALLER_LOCK;
    }
    ProcessLauncher::Variables variables;
    if (!waitedFor) variables[ENV_HANDED_OVER_BY] = std::to_string(ProcessLauncher::currentProcessId());
    const ProcessLauncher::Launch launch = ProcessLauncher::start(executable, arguments, inherited, variables);
    const bool finishedItsWork = launch.endedEarly && launch.earlyExitCode == 0;
    if (!launch.running && !finishedItsWork) {
        // The run goes on to its failure steps, which still work in the root.
        if (lock != nullptr && !lock->isHeld()) {
            lock->tryLock();
        }
        throw VciException(HandOver::NOT_STARTED_MESSAGE, ExitCodes::PROGRAM_NOT_STARTED);
    }
    if (lock != nullptr) lock->finishHandOver(launch.processId);
    return launch;
}

}  // namespace

void HandOver::launch(const std::string& executable, const std::vector<std::string>& arguments,
                      InstallerLockFile* lock) {
    start(executable, arguments, lock, false);
}

int HandOver::launchAndWait(const std::string& executable, const std::vector<std::string>& arguments,
                            InstallerLockFile* lock) {
    return ProcessLauncher::waitForExit(start(executable, arguments, lock, true).processId);
}

}  // namespace vci
