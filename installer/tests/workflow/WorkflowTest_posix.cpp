#include <string>

#include "InstallerTestSupport.h"
#include "vci/VciConstants.h"

using installertest::WorkflowExitCodeTest;

namespace {

// A process ends with the low eight bits of its code: a failure code that would
// read as success (256), a hand-over (322) or a failed launch (344) is a plain
// failure, and the log keeps the real code.
TEST_F(WorkflowExitCodeTest, FailureCodesAProcessCannotEndWithBecomeTheGeneralFailure) {
    for (const int code : {256, 322, 344, 0, -1}) {
        SCOPED_TRACE(code);
        const FailedInstall run = runInstallFailingWith(code);
        EXPECT_EQ(run.exitCode, 99);
        EXPECT_NE(run.log.find(vci::HOOK_CODE_OUT_OF_RANGE + std::to_string(code) + "\n"), std::string::npos)
            << run.log;
    }
}

}  // namespace
