#include "vci/installer/StartUp.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "vci/ProcessLauncher.h"
#include "vci/Properties.h"
#include "vci/VciLog.h"
#include "vci/VciUpdateManager.h"
#include "vci/VciConstants.h"
#include "vci/base/TextConversion.h"
#include "vci/installer/UserMessages.h"
#include "vci/installer/Workflow.h"

namespace vci {

std::vector<std::wstring> StartUp::widenArguments(int argc, const char* const* argv) {
    std::vector<std::wstring> wideArguments;
    for (int index = 1; index < argc; ++index) {
        wideArguments.push_back(widen(argv[index]));
    }
    return wideArguments;
}

std::vector<std::string> StartUp::narrowArguments(const std::vector<std::wstring>& wideArguments) {
    std::vector<std::string> arguments;
    arguments.reserve(wideArguments.size());
    for (const std::wstring& argument : wideArguments) {
        arguments.push_back(narrow(argument));
    }
    return arguments;
}

void StartUp::waitForHandingOverInstaller(const std::string& processId) {
    if (processId.empty() || processId.find_first_not_of("0123456789") != std::string::npos ||
        processId.size() > 9) {
        return;
    }
    VciLog::writeToLog(WAITING_FOR_HANDING_OVER_LINE + processId);
    if (!ProcessLauncher::waitForEnd(std::stol(processId), std::chrono::seconds(HANDED_OVER_BY_WAIT_SECONDS))) {
        VciLog::writeToLog(HANDING_OVER_STILL_RUNS_LINE + processId);
    }
}

bool StartUp::shouldShowWindow(Properties& properties, VciUpdateManager& manager, const WorkflowTasks& tasks,
                               const WindowOperations& window) {
    if (!tasks.shouldShowUI(properties, manager)) {
        return false;
    }
    if (!window.canShowWindow()) {
        VciLog::writeToLog(NO_WINDOW_LINE);
        return false;
    }
    return true;
}

void StartUp::runWorker(WorkflowContext& context, const WorkflowTasks& tasks, const WindowOperations& window) {
    // Closing the window is the workflow's last step: once it has begun, the
    // worker needs nothing more from the user and is about to end, so it is
    // safe to wait for it.
    std::atomic<bool> finished{false};
    WindowOperations workerWindow = window;
    workerWindow.closeWindow = [&finished, &window] {
        finished = true;
        window.closeWindow();
    };
    std::thread worker([&context, &tasks, &workerWindow, &finished] {
        Workflow::runWorkflow(context, tasks, workerWindow);
        finished = true;
    });
    if (context.showWindow) {
        window.runWindow(context.properties);
        if (!finished) {
            // Returning would destroy what the worker is using. The log takes
            // its closing line all the same: a write the worker makes after it
            // finds the log closed. The run's temporary folder stays for the
            // worker; the next run's sweep removes it.
            VciLog::closeLog();
            std::fflush(nullptr);
            std::_Exit(context.exitCode);
        }
    }
    worker.join();
}

bool StartUp::needsInstallerLock(const Properties& properties) { return !properties.isDownloadOnlyWorkflow(); }

std::string StartUp::installationInProgressText(const Properties& properties) {
    return IN_PROGRESS_TEXT_START + properties.getConnectorDisplayName() + IN_PROGRESS_TEXT_END;
}

void StartUp::reportInstallationInProgress(Properties& properties, const WindowOperations& window) {
    const std::string text = installationInProgressText(properties);
    if (!properties.isModeInteractive() || !window.canShowWindow()) {
        UserMessages::showErrorMessage(text, false, window);
        return;
    }
    std::thread messenger([&text, &window] {
        UserMessages::showErrorMessage(text, true, window);
        window.closeWindow();
    });
    window.runWindow(properties);
    messenger.join();
}

void StartUp::reportFailure(const std::exception& failure) {
    VciLog::writeToLog(std::string(Workflow::EXCEPTION_LINE) + VciLog::describe(failure));
    std::fprintf(stderr, "%s\n", VciLog::describe(failure).c_str());
    std::fflush(stderr);
}

}  // namespace vci
