/*
 * Covers a launcher case that depends on POSIX file modes: a launcher without execute permission
 * is reported as missing, not as failed to start.
 */
#include <filesystem>

#include "hooks/OldConnectorStartFixture.h"
#include "vci/ConnectorStartTasks.h"
#include "vci/testsupport/StandIn.h"

namespace {

// Windows runs any file with a program's name; here the mode decides.
TEST_F(OldConnectorStartTest, LauncherWithoutExecutePermissionCountsAsMissing) {
    configure({"-oldconnectorversion", OLD_VERSION});
    vci::testsupport::placeStandIn(launcher(), 0, std::chrono::seconds(30));
    // Changed only after the file is in place, so nothing but the execute permission is lacking.
    std::filesystem::permissions(launcher(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    EXPECT_NO_THROW(vci::startOldVESPRAConnector(*properties));

    expectLogged({"The connector launcher executable doesn't exist"});
    expectNotLogged("didn't start");
}

}  // namespace
