#include "program/InstallerProgramFixture.h"

namespace installertest {
namespace {

// A Linux command line is bytes; a Windows one is UTF-16 and cannot carry this.
TEST_F(InstallerProgramTest, ArgumentThatIsNotUtf8EndsWith99) {
    expectFailureBeforeTheWorkflow({"-source", "\xff"}, "bad conversion");
}

// The caller sees only the low byte of the exit code, and 256 would read as
// success: the run ends as a plain failure and the log keeps the hook's code.
TEST_F(InstallerProgramTest, StopHookFailingWith256EndsTheRunWith99) {
    const ChildRun result = runInstallWhoseStopHookFailsWith(256);
    EXPECT_EQ(result.exitCode, 99) << result.err;
    const std::string text = log();
    EXPECT_NE(text.find("Received a non-zero response code shutting down the connector"), std::string::npos) << text;
    EXPECT_NE(text.find(vci::HOOK_CODE_OUT_OF_RANGE + std::string("256\n")), std::string::npos) << text;
}

}  // namespace
}  // namespace installertest
