#include <string>

#include "program/InstallerProgramFixture.h"
#include "vci/base/TextConversion.h"
#include "vci/testsupport/RawCommandLine.h"

#include <windows.h>

namespace installertest {
namespace {

// A Windows command line is UTF-16 and can carry half a surrogate pair, which
// is no text: the run fails before its workflow, as a Linux one does on bytes
// that are not UTF-8.
TEST_F(InstallerProgramTest, ArgumentWithAnUnpairedSurrogateEndsWith99) {
    ScopedEnvironmentVariable logVariable{vci::ENV_DEBUG_LOG, logFile.string()};
    ScopedEnvironmentVariable rootVariable{vci::ENV_INSTALL_ROOT, installRoot.string()};
    const std::wstring program = vci::widen((bin / PROGRAM).string());
    const unsigned long exitCode =
        vci::testsupport::runWithRawCommandLine(program, L"\"" + program + L"\" -source \xD800");

    EXPECT_EQ(exitCode, 99u);
    const std::string text = log();
    EXPECT_NE(text.find("] Exception happened!\n\tbad conversion"), std::string::npos) << text;
    EXPECT_NE(text.find("Log output completed"), std::string::npos) << text;
}

// The whole 32-bit code reaches the caller, so a hook's 256 is the exit code.
TEST_F(InstallerProgramTest, StopHookFailingWith256EndsTheRunWith256) {
    const ChildRun result = runInstallWhoseStopHookFailsWith(256);
    EXPECT_EQ(result.exitCode, 256) << result.err;
    const std::string text = log();
    EXPECT_NE(text.find("Received a non-zero response code shutting down the connector"), std::string::npos) << text;
    EXPECT_EQ(text.find(vci::HOOK_CODE_OUT_OF_RANGE), std::string::npos) << text;
}

}  // namespace
}  // namespace installertest
