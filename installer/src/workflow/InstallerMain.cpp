#include <atomic>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "vci/BackgroundPriority.h"
#include "vci/InstallerLockFile.h"
#include "vci/ProcessLauncher.h"
#include "vci/Properties.h"
#include "vci/RunSession.h"
#include "vci/TemporarySpace.h"
#include "vci/VciConstants.h"
#include "vci/VciLog.h"
#include "vci/VciUpdateManager.h"
#include "vci/VciUtils.h"
#include "vci/constants/ExitCodes.h"
#include "vci/installer/DefaultWorkflowTasks.h"
#include "vci/installer/InstallerMain.h"
#include "vci/installer/InstallerWindow.h"
#include "vci/installer/StartUp.h"
#include "vci/installer/WorkflowContext.h"

namespace vci {

int InstallerMain::run(const ArgumentReader& readArguments) {
    std::atomic<int> exitCode{ExitCodes::HANDED_OVER};
    // Opened before anything can fail, so that a start-up failure is logged too.
    VciLog::openLog();
    try {
        // A handed-over installer runs from the temporary folder of the run that
        // started it: it keeps that folder while it runs and removes it after.
        const std::string handedOverBy = ProcessLauncher::takeVariable(ENV_HANDED_OVER_BY);
        TemporarySpace::holdFolderOfProgram(VciUtils::getRootOfExecution());
        TemporarySpace::sweepStale();

        const std::vector<std::wstring> wideArguments = readArguments();
        std::vector<std::string> arguments = StartUp::narrowArguments(wideArguments);
        std::vector<const wchar_t*> wideArgv;
        for (const std::wstring& argument : wideArguments) {
            wideArgv.push_back(argument.c_str());
        }

        Properties properties;
        properties.overlayArgv(static_cast<int>(wideArgv.size()), wideArgv.data());
        if (properties.isModePreWarm()) {
            return ExitCodes::SUCCESS;
        }
        // Before the run starts its threads, so that each takes the lowered
        // priority from the start; the syncs of the new version included.
        if (properties.shouldUpdateInBackground()) {
            BackgroundPriority::lowerForBackgroundRun();
        }

        const WindowOperations window = InstallerWindow::create();
        // Held until the process ends, before anything reads the root's state:
        // a run never works beside another one in the same root.
        std::unique_ptr<InstallerLockFile> installerLock;
        if (StartUp::needsInstallerLock(properties)) {
            StartUp::requireRoomUnderThePathLimit(properties);
            installerLock = InstallerLockFile::acquireForRun(properties.getInstallRoot());
        }
        if (StartUp::needsInstallerLock(properties) && installerLock == nullptr) {
            exitCode = ExitCodes::INSTALLATION_IN_PROGRESS;
            StartUp::reportInstallationInProgress(properties, window);
        } else {
            StartUp::waitForHandingOverInstaller(handedOverBy);
            // Every step of the run asks the service through one client, and for
            // the release data once.
            RunSession session;
            VciUpdateManager updateManager(properties.getInstallMetadataLocation());
            const WorkflowTasks tasks = DefaultWorkflowTasks::create();
            WorkflowContext context{properties, updateManager, arguments, exitCode,
                                         StartUp::shouldShowWindow(properties, updateManager, tasks, window),
                                         installerLock.get()};
            StartUp::runWorker(context, tasks, window);
        }
    } catch (const std::exception& failure) {
        // Building the configuration or the update state failed: the workflow's
        // handlers do not exist yet, but the run must still end in an orderly way.
        StartUp::reportFailure(failure);
        exitCode = ExitCodes::GENERAL_FAILURE;
    }
    // After a hand-over without waiting, the new installer may still be starting
    // from our temporary folder; it takes the folder over.
    TemporarySpace::release(exitCode == ExitCodes::HANDED_OVER);
    VciLog::closeLog();
    return exitCode;
}

}  // namespace vci
