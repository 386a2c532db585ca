/*
 * Takes one installer run from its decision to its closing steps. The guarded section picks a
 * single branch and turns whatever it throws into an exit code and a user message; the after steps
 * then act on that exit code. The context carries the exit code, the arguments and the installer
 * lock between them, while installCalled tells the after steps whether an installation was begun.
 */
#include "vci/installer/Workflow.h"

#include <exception>
#include <functional>
#include <string>

#include "vci/Properties.h"
#include "vci/VciConstants.h"
#include "vci/VciException.h"
#include "vci/VciLog.h"
#include "vci/VciUpdateManager.h"
#include "vci/WebServiceClientException.h"
#include "vci/constants/ExitCodes.h"
#include "vci/installer/HandOver.h"
#include "vci/installer/UserMessages.h"
#include "PublisherCheck.h"

namespace vci {

namespace {

// The steps after the guarded section must all get their turn: a failed clean-up
// must not keep the old connector from starting, nor leave the window open.
void runAfterStep(const std::function<void()>& step) {
    try {
        step();
    } catch (const std::exception& failure) {
        VciLog::writeToLog(std::string(EXCEPTION_LINE) + VciLog::describe(failure));
    } catch (...) {
        VciLog::writeToLog(std::string(EXCEPTION_LINE) + UNKNOWN_FAILURE);
    }
}

}  // namespace

void Workflow::runWorkflow(WorkflowContext& context, const WorkflowTasks& tasks, const WindowOperations& window) {
    bool installCalled = false;
    runGuardedSection(context, tasks, window, installCalled);
    runAfterSteps(context, tasks, window, installCalled);
}

void Workflow::runGuardedSection(WorkflowContext& context, const WorkflowTasks& tasks,
                                 const WindowOperations& window, bool& installCalled) {
    try {
        // Handlers are tried from top to bottom, so the specific types must stand before
        // std::exception to keep their own exit codes and texts.
        runDecisionSequence(context, tasks, window, installCalled);
    } catch (const WebServiceClientException& failure) {
        VciLog::writeToLog(std::string(NETWORK_EXCEPTION_LINE) + failure.what());
        context.exitCode = ExitCodes::EXTERNAL_FAILURE;
        UserMessages::showErrorMessage(UserMessages::connectionText(), context.showWindow, window);
    } catch (const VciException& failure) {
        VciLog::writeToLog(std::string(EXCEPTION_LINE) + failure.what());
        // The platform decides what survives: a code of 256 becomes GENERAL_FAILURE on POSIX but
        // stays 256 on Windows.
        context.exitCode = exitCodeFor(failure.getCode());
        UserMessages::showErrorMessage(UserMessages::generalText(), context.showWindow, window);
    } catch (const std::exception& failure) {
        VciLog::writeToLog(std::string(EXCEPTION_LINE) + VciLog::describe(failure));
        context.exitCode = ExitCodes::GENERAL_FAILURE;
        UserMessages::showErrorMessage(UserMessages::generalText(), context.showWindow, window);
    } catch (...) {
        // Escaping the worker thread would end the process without an exit code.
        VciLog::writeToLog(std::string(EXCEPTION_LINE) + UNKNOWN_FAILURE);
        context.exitCode = ExitCodes::GENERAL_FAILURE;
        UserMessages::showErrorMessage(UserMessages::generalText(), context.showWindow, window);
    }
}

void Workflow::runDecisionSequence(WorkflowContext& context, const WorkflowTasks& tasks,
                                   const WindowOperations& window, bool& installCalled) {
    Properties& properties = context.properties;
    VciUpdateManager& manager = context.updateManager;

    // The order of the branches matters: a download-only run never considers a roll-over, and a
    // newer installer already on disk is used before the web is asked.
    if (properties.isDownloadOnlyWorkflow()) {
        tasks.download(properties);
    } else if (manager.shouldRolloverConnector(properties) &&
               manager.isCurrentVersionLowerThanPendingVersion(properties)) {
        // An earlier background update left a newer installer on disk.
        handOver(context, manager.getInstallerLocationReadyToRollover(), false);
        // Returns past the SUCCESS at the end, so the exit code stays as it was before the run,
        // which InstallerMain sets to HANDED_OVER.
        return;
    } else if (tasks.shouldGrabUpdateFromWeb(properties, manager)) {
        const std::string executable = tasks.grabInstallerFromWeb(properties);
        handOver(context, executable, properties.shouldUpdateInBackground());
        // Here too SUCCESS must not overwrite the code: after a background update it is the new
        // installer's own result.
        return;
    } else if (!tasks.isAlreadyInstalled(properties) || manager.shouldRolloverConnector(properties)) {
        // Set before the task runs, so that it is still true when the task throws and the clean-up
        // can follow. A pending roll-over whose version is not newer also arrives here, even when
        // the connector is already installed.
        installCalled = true;
        tasks.install(properties, manager);
    } else if (properties.shouldSetupVespraDriveSync()) {
        tasks.setupVespraDriveSync(properties);
    } else {
        UserMessages::showInfoMessage(ALREADY_INSTALLED_NOTICE, context.showWindow, window);
    }
    context.exitCode = ExitCodes::SUCCESS;
}

void Workflow::handOver(WorkflowContext& context, const std::string& executable, bool waitForIt) {
    // Comes before the arguments change or anything starts; a refusal is thrown and ends the run
    // as GENERAL_FAILURE.
    publishercheck::requirePublisher(executable, context.properties.getWindowsPublisher());
    // Appended to the context's own list, so a second hand-over in the same run would pass the
    // pair twice.
    context.arguments.push_back(OLD_CONNECTOR_VERSION_OPTION);
    context.arguments.push_back(context.properties.getConnectorVersionAsString());
    VciLog::writeToLog(HANDING_OVER_LINE + std::string(LOCATION_SEPARATOR) + executable);
    if (waitForIt) {
        // The new installer's failure becomes this run's failure, so the after steps may start the
        // old connector.
        context.exitCode = HandOver::launchAndWait(executable, context.arguments, context.installerLock);
    } else {
        HandOver::launch(executable, context.arguments, context.installerLock);
    }
}

void Workflow::runAfterSteps(WorkflowContext& context, const WorkflowTasks& tasks, const WindowOperations& window,
                             bool installCalled) {
    Properties& properties = context.properties;

    const int afterInstall = context.exitCode;
    if (isFailure(afterInstall) && installCalled) {
        VciLog::writeToLog(FAILED_INSTALL_LINE + properties.getConnectorVersionAsString() + LOCATION_SEPARATOR +
                           properties.getInstallLocation());
        // This failure skips only the clean-up; the old connector below still gets its turn.
        if (afterInstall != ExitCodes::FIRST_INSTALL_NOT_STARTED) {
            runAfterStep([&] { tasks.performCleanupForReinstallation(properties, context.updateManager); });
        }
    }

    // Needs no installCalled: a failed download or hand-over also leads here. It follows the
    // clean-up, so the old connector starts only after that has ended.
    if (isFailure(context.exitCode)) {
        runAfterStep([&] {
            // Question and start share one step, so a question that throws also skips the start.
            if (tasks.shouldStartOldVESPRAConnector(properties)) {
                tasks.startOldVESPRAConnector(properties);
            }
        });
    }

    // Must stay last: StartUp's closeWindow marks the worker as finished, and the main thread then
    // waits for it to end.
    if (context.showWindow) {
        runAfterStep([&] { window.closeWindow(); });
    }
}

bool Workflow::isFailure(int exitCode) {
    // A hand-over counts as no failure, otherwise the old connector could be started while the new
    // installer is at work.
    return exitCode != ExitCodes::HANDED_OVER && exitCode != ExitCodes::SUCCESS;
}

}  // namespace vci
