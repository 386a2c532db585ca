#include "InstallerTestSupport.h"
#include "vci/VciException.h"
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

WorkflowExitCodeTest::FailedInstall WorkflowExitCodeTest::runInstallFailingWith(int code) {
    const std::size_t logBefore = log().size();
    tasks = FakeTasks();
    tasks.alreadyInstalled = false;
    tasks.failures["install"] = [code] { throw vci::VciException("hook refused", code); };
    exitCode = 66;
    const int result = runWorkflow({});
    EXPECT_EQ(tasks.calls, (std::vector<std::string>{"shouldGrabUpdateFromWeb", "isAlreadyInstalled", "install",
                                                     "performCleanupForReinstallation",
                                                     "shouldStartOldVESPRAConnector"}));
    return {result, log().substr(logBefore)};
}

}  // namespace installertest
