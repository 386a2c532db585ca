#include <filesystem>

#include "HandOverFixture.h"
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

}  // namespace
}  // namespace installertest
