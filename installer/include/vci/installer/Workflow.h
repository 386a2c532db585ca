#pragma once

#include <string>

#include "vci/installer/WindowOperations.h"
#include "vci/installer/WorkflowContext.h"
#include "vci/installer/WorkflowTasks.h"

namespace vci {

// The worker's body: picks one path (download only, hand-over to a pending or a
// downloaded installer, install, Drive sync set-up, or the "already installed"
// notice), turns failures into an exit code and a user message, and tidies up
// after a failed run.
class Workflow {
public:
    static constexpr const char* NETWORK_EXCEPTION_LINE = "Network exception happened\n\t";
    static constexpr const char* FAILED_INSTALL_LINE = "Failed to install connector version ";
    static constexpr const char* OLD_CONNECTOR_VERSION_OPTION = "-oldconnectorversion";

    // Reports everything through the context's exit code, the log and the window.
    static void runWorkflow(WorkflowContext& context, const WorkflowTasks& tasks, const WindowOperations& window);

private:
    static void runDecisionSequence(WorkflowContext& context, const WorkflowTasks& tasks,
                                    const WindowOperations& window, bool& installCalled);
    static void runGuardedSection(WorkflowContext& context, const WorkflowTasks& tasks,
                                  const WindowOperations& window, bool& installCalled);
    static void runAfterSteps(WorkflowContext& context, const WorkflowTasks& tasks, const WindowOperations& window,
                              bool installCalled);
    // Launches the installer with this run's arguments; when waiting for it, its
    // exit code becomes the run's.
    static void handOver(WorkflowContext& context, const std::string& executable, bool waitForIt);
    static bool isFailure(int exitCode);

public:
    // The exit code for a failure's own code: the code itself when a process can
    // end with it unchanged, else the general failure.
    static int exitCodeFor(int failureCode);
};

}  // namespace vci
