#include "program/InstallerProgramFixture.h"

namespace installertest {
namespace {

// A Linux command line is bytes; a Windows one is UTF-16 and cannot carry this.
TEST_F(InstallerProgramTest, ArgumentThatIsNotUtf8EndsWith99) {
    expectFailureBeforeTheWorkflow({"-source", "\xff"}, "bad conversion");
}

}  // namespace
}  // namespace installertest
