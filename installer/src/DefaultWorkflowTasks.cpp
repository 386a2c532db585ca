#include "vci/installer/DefaultWorkflowTasks.h"

#include <stdexcept>
#include <string>

#include "vci/ConnectorStartTasks.h"

namespace vci {

namespace {

// A task that is not built yet fails honestly: the run ends with the general
// error instead of pretending to have done the work.
[[noreturn]] void missingTask(const char* name) {
    throw std::runtime_error(std::string(DefaultWorkflowTasks::MISSING_TASK_MESSAGE) + name);
}

}  // namespace

WorkflowTasks DefaultWorkflowTasks::create() {
    WorkflowTasks tasks;
    tasks.shouldShowUI = [](Properties&, VciUpdateManager&) { return false; };
    tasks.shouldGrabUpdateFromWeb = [](Properties&, VciUpdateManager&) -> bool {
        missingTask("shouldGrabUpdateFromWeb");
    };
    tasks.grabInstallerFromWeb = [](Properties&) -> std::string { missingTask("grabInstallerFromWeb"); };
    tasks.download = [](Properties&) { missingTask("download"); };
    tasks.isAlreadyInstalled = [](Properties&) -> bool { missingTask("isAlreadyInstalled"); };
    tasks.install = [](Properties&, VciUpdateManager&) { missingTask("install"); };
    tasks.performCleanupForReinstallation = [](Properties&, VciUpdateManager&) {
        missingTask("performCleanupForReinstallation");
    };
    tasks.setupVespraDriveSync = setupVespraDriveSync;
    tasks.shouldStartOldVESPRAConnector = shouldStartOldVESPRAConnector;
    tasks.startOldVESPRAConnector = startOldVESPRAConnector;
    return tasks;
}

}  // namespace vci
