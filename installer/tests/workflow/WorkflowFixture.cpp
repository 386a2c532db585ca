#include "InstallerTestSupport.h"
#include "vci/installer/Workflow.h"

namespace installertest {

int WorkflowFixture::runWorkflow(const std::vector<std::string>& commandLine, bool showWindow) {
    arguments = commandLine;
    properties = makeProperties(commandLine);
    vci::WorkflowContext context{*properties, manager, arguments, exitCode, showWindow};
    const vci::WorkflowTasks taskTable = tasks.table();
    const vci::WindowOperations windowTable = window.table();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    vci::Workflow::runWorkflow(context, taskTable, windowTable);
    out = testing::internal::GetCapturedStdout();
    err = testing::internal::GetCapturedStderr();
    return exitCode;
}

}  // namespace installertest
