/*
 * Fills the table of steps that InstallerMain passes to the workflow, binding each entry to the
 * function of the same name.
 */
#include "vci/installer/DefaultWorkflowTasks.h"

#include "vci/ConnectorStartTasks.h"
#include "vci/InstallTasks.h"
#include "vci/UpdateTasks.h"

namespace vci {

WorkflowTasks DefaultWorkflowTasks::create() {
    // The workflow calls entries without testing them, so one left unassigned here would show only
    // when its branch is reached.
    WorkflowTasks tasks;
    tasks.shouldShowUI = shouldShowUI;
    tasks.shouldGrabUpdateFromWeb = shouldGrabUpdateFromWeb;
    tasks.grabInstallerFromWeb = grabInstallerFromWeb;
    tasks.download = download;
    tasks.isAlreadyInstalled = isAlreadyInstalled;
    tasks.install = install;
    tasks.performCleanupForReinstallation = performCleanupForReinstallation;
    tasks.setupVespraDriveSync = setupVespraDriveSync;
    tasks.shouldStartOldVESPRAConnector = shouldStartOldVESPRAConnector;
    tasks.startOldVESPRAConnector = startOldVESPRAConnector;
    return tasks;
}

}  // namespace vci
