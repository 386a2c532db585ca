#pragma once

#include <exception>
#include <string>
#include <vector>

#include "vci/installer/WindowOperations.h"
#include "vci/installer/WorkflowContext.h"
#include "vci/installer/WorkflowTasks.h"

namespace vci {

class Properties;
class VciUpdateManager;

// The pieces of the program's start-up that need more than a line in main.
class StartUp {
public:
    // The arguments after the program path, widened once; text that is not
    // UTF-8 fails with the conversion error.
    static std::vector<std::wstring> widenArguments(int argc, const char* const* argv);
    static std::vector<std::string> narrowArguments(const std::vector<std::wstring>& wideArguments);

    // Whether the run shows the progress window: the task's answer, unless no
    // window can be shown here, which the log then tells.
    static bool shouldShowWindow(Properties& properties, VciUpdateManager& manager, const WorkflowTasks& tasks,
                                 const WindowOperations& window);

    // Runs the workflow on a worker thread and waits for it, or runs the window
    // until it closes. A window closed while the worker still runs ends the
    // process at once with the exit code of that moment: the worker still uses
    // the objects the caller's frame holds.
    static void runWorker(WorkflowContext& context, const WorkflowTasks& tasks, const WindowOperations& window);

    // Whether the run works in the installation root and so must hold its lock;
    // a download-only run leaves the root alone.
    static bool needsInstallerLock(const Properties& properties);
    // Fails with the reason when the deepest path the installation would have,
    // its staging folder's installer files, passes the system's path limit:
    // checked before anything is written, so that such a root is refused
    // whole instead of half-installed.
    static void requireRoomUnderThePathLimit(const Properties& properties);
    // The installer that handed over to this one without waiting for it may
    // still run from a version this run removes: waits for it to end, bounded.
    static void waitForHandingOverInstaller(const std::string& processId);
    static std::string installationInProgressText(const Properties& properties);
    // Another installer kept the root for longer than this run waits: the user
    // is told in the log, and in a window of its own for an interactive run
    // that can show one, else on the standard error stream.
    static void reportInstallationInProgress(Properties& properties, const WindowOperations& window);

    // A failure before the workflow's handlers exist: into the log and onto the
    // standard error stream.
    static void reportFailure(const std::exception& failure);
};

}  // namespace vci
