#include <climits>
#include <string>

#include "InstallerTestSupport.h"
#include "vci/VciConstants.h"

using installertest::WorkflowExitCodeTest;

namespace {

// A Windows process keeps all 32 bits of its exit code, so codes beyond one
// byte reach the caller unchanged.
TEST_F(WorkflowExitCodeTest, FailureCodesBeyondOneByteAreTheExitCodeAsTheyAre) {
    for (const int code : {256, 322, 344, -1, INT_MIN}) {
        SCOPED_TRACE(code);
        const FailedInstall run = runInstallFailingWith(code);
        EXPECT_EQ(run.exitCode, code);
        EXPECT_EQ(run.log.find(vci::HOOK_CODE_OUT_OF_RANGE), std::string::npos) << run.log;
    }
}

}  // namespace
