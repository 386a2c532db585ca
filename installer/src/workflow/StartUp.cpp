#include "vci/installer/StartUp.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include <Poco/DirectoryIterator.h>
#include <Poco/Path.h>

#include "workflow/PathLimit.h"
#include "vci/InstallationLayout.h"
#include "vci/ProcessLauncher.h"
#include "vci/Properties.h"
#include "vci/VciUtils.h"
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

namespace {

// The longest path below the folder, relative to it: the installer's own tree,
// which each installation carries in its installer folder.
std::size_t longestRelativePath(const std::string& folder, std::size_t prefix) {
    std::size_t longest = 0;
    for (Poco::DirectoryIterator entry(folder), end; entry != end; ++entry) {
        const std::string path = entry.path().toString();
        const std::size_t length = widen(path).size() - prefix;
        if (length > longest) longest = length;
        // Links are not followed: the tree is the installer's own files.
        if (!entry->isLink() && entry->isDirectory()) {
            const std::size_t below = longestRelativePath(path, prefix);
            if (below > longest) longest = below;
        }
    }
    return longest;
}

}  // namespace

void StartUp::requireRoomUnderThePathLimit(const Properties& properties) {
    const std::string location = properties.getInstallLocation();
    const std::size_t cut = location.find_last_of(Poco::Path::separator());
    const std::string staging =
        InstallationLayout::join(location.substr(0, cut), InstallationLayout::stagingFolderName(location.substr(cut + 1)));
    const std::string ownRoot = Poco::Path(VciUtils::getRootOfExecution()).makeDirectory().toString();
    const std::size_t deepest =
        widen(InstallationLayout::installerFolder(staging)).size() + 1 + longestRelativePath(ownRoot, widen(ownRoot).size());
    if (deepest > longestPathAllowed()) {
        throw std::runtime_error("The installation root " + properties.getInstallRoot() +
                                 " is too deep: the installation's paths would reach " + std::to_string(deepest) +
                                 " characters, and this system takes " + std::to_string(longestPathAllowed()) +
                                 ". Choose a root nearer the top of the drive.");
    }
}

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
    VciLog::writeToLog(std::string(EXCEPTION_LINE) + VciLog::describe(failure));
    std::fprintf(stderr, "%s\n", VciLog::describe(failure).c_str());
    std::fflush(stderr);
}

}  // namespace vci
