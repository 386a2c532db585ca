#include <filesystem>

#include "workflow/HandOverFixture.h"
#include "vci/testsupport/StandIn.h"

namespace fs = std::filesystem;

namespace installertest {
namespace {

// Windows starts any file named as a program; here its mode decides.
TEST_F(HandOverTest, InstallerWithoutExecutePermissionCannotRun) {
    const fs::path notExecutable = temp.directory() / "plain" / INSTALLER_PROGRAM;
    vci::testsupport::placeStandIn(notExecutable);
    fs::permissions(notExecutable, fs::perms::owner_read | fs::perms::owner_write);

    expectNotStarted(notExecutable.string());
}

// An installer that fails within the moment the launcher watches it. Under
// Wine, starting a program on a loaded machine can take longer than that moment.
TEST_F(HandOverTest, InstallerThatFailsAtOnceDidNotStart) {
    const fs::path endsAtOnce = temp.directory() / "quick" / INSTALLER_PROGRAM;
    vci::testsupport::placeStandIn(endsAtOnce, 3);

    expectNotStarted(endsAtOnce.string());
}

}  // namespace
}  // namespace installertest
