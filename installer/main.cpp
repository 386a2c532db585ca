#include <atomic>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "vci/InstallerLockFile.h"
#include "vci/Properties.h"
#include "vci/TemporarySpace.h"
#include "vci/VciLog.h"
#include "vci/VciUpdateManager.h"
#include "vci/VciUtils.h"
#include "vci/installer/DefaultWorkflowTasks.h"
#include "vci/installer/ExitCodes.h"
#include "vci/installer/InstallerWindow.h"
#include "vci/installer/StartUp.h"
#include "vci/installer/WorkflowContext.h"

int main(int argc, char** argv) {
    std::atomic<int> exitCode{vci::ExitCodes::HANDED_OVER};
    // Opened before anything can fail, so that a start-up failure is logged too.
    vci::VciLog::openLog();
    try {
        // A handed-over installer runs from the temporary folder of the run that
        // started it: it keeps that folder while it runs and removes it after.
        vci::TemporarySpace::holdFolderOfProgram(vci::VciUtils::getRootOfExecution());
        vci::TemporarySpace::sweepStale();

        const std::vector<std::wstring> wideArguments = vci::StartUp::widenArguments(argc, argv);
        std::vector<std::string> arguments = vci::StartUp::narrowArguments(wideArguments);
        std::vector<const wchar_t*> wideArgv;
        for (const std::wstring& argument : wideArguments) {
            wideArgv.push_back(argument.c_str());
        }

        vci::Properties properties;
        properties.overlayArgv(static_cast<int>(wideArgv.size()), wideArgv.data());
        if (properties.isModePreWarm()) {
            return vci::ExitCodes::SUCCESS;
        }

        const vci::WindowOperations window = vci::InstallerWindow::create();
        // Held until the process ends, before anything reads the root's state:
        // a run never works beside another one in the same root.
        std::unique_ptr<vci::InstallerLockFile> installerLock;
        if (vci::StartUp::needsInstallerLock(properties)) {
            installerLock = vci::InstallerLockFile::acquireForRun(properties.getInstallRoot());
        }
        if (vci::StartUp::needsInstallerLock(properties) && installerLock == nullptr) {
            exitCode = vci::ExitCodes::INSTALLATION_IN_PROGRESS;
            vci::StartUp::reportInstallationInProgress(properties, window);
        } else {
            vci::VciUpdateManager updateManager(properties.getInstallMetadataLocation());
            const vci::WorkflowTasks tasks = vci::DefaultWorkflowTasks::create();
            vci::WorkflowContext context{properties, updateManager, arguments, exitCode,
                                         vci::StartUp::shouldShowWindow(properties, updateManager, tasks, window),
                                         installerLock.get()};
            vci::StartUp::runWorker(context, tasks, window);
        }
    } catch (const std::exception& failure) {
        // Building the configuration or the update state failed: the workflow's
        // handlers do not exist yet, but the run must still end in an orderly way.
        vci::StartUp::reportFailure(failure);
        exitCode = vci::ExitCodes::GENERAL_FAILURE;
    }
    // After a hand-over without waiting, the new installer may still be starting
    // from our temporary folder; it takes the folder over.
    vci::TemporarySpace::release(exitCode == vci::ExitCodes::HANDED_OVER);
    vci::VciLog::closeLog();
    return exitCode;
}
