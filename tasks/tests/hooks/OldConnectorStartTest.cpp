/*
 * Checks when a replaced connector is started again and how that start goes. One function decides
 * from the properties alone, the other launches the old version's launcher, and the tests call
 * them separately. Launch problems do not reach the caller as exceptions. The log tells them
 * apart: one line for a launcher that is not there, another for one that was there but did not
 * stay up.
 */
#include "hooks/OldConnectorStartFixture.h"
#include "vci/ConnectorStartTasks.h"
#include "vci/VciConstants.h"
#include "vci/VciUtils.h"
#include "vci/testsupport/Files.h"
#include "vci/testsupport/StandIn.h"

namespace {

TEST_F(OldConnectorStartTest, StartsOnlyAfterAnOrdinaryRunThatReplacedAKnownVersion) {
    // Without an old version there is nothing to go back to, and a background update gives false
    // even when the old version is known.
    const struct {
        std::vector<std::string> arguments;
        bool expected;
    } cases[] = {
        {{}, false},
        {{"-oldconnectorversion", OLD_VERSION}, true},
        {{"-oldconnectorversion", OLD_VERSION, "-updateinbackground", "true"}, false},
    };
    for (const auto& c : cases) {
        configure(c.arguments);
        EXPECT_EQ(vci::shouldStartOldVESPRAConnector(*properties), c.expected);
    }
}

TEST_F(OldConnectorStartTest, StartsThePreviousConnectorThroughItsLauncher) {
    configure({"-oldconnectorversion", OLD_VERSION, "-triggeredby", "autoupdate"});
    auto& old = installAt(properties->getOldInstallLocation());

    vci::startOldVESPRAConnector(*properties);

    const int pid = old.waitForConnector();
    // Zero means no connector came up, and the argument check below needs a real process.
    ASSERT_NE(pid, 0);
    // 1.7.0.10 predates Drive sync start-up, so restart arguments were derived.
    const std::vector<std::string> expected{"-triggeredBy", "VCI_UPDATE_FAILED", "-originalTriggeredBy",
                                            "autoupdate", "-restartArgs", "startVESPRADriveConnector"};
    EXPECT_EQ(vci::testsupport::processArguments(pid), expected);
    expectLogged({"Starting the previous connector version v1.7.0.10" + std::string(vci::LOCATION_SEPARATOR) +
                  properties->getOldInstallLocation()});
    expectNotLogged("The connector launcher executable");

    // The hooks are taken from the old installation, because the running connector belongs to it
    // and not to the current version.
    auto hooks = vci::VciUtils::getInstallerHooks(old.location(), false);
    EXPECT_EQ(hooks->stopConnector(old.location(), {}), 0);
    EXPECT_TRUE(vci::testsupport::processHasEnded(pid));
}

TEST_F(OldConnectorStartTest, MissingLauncherIsOnlyLogged) {
    configure({"-oldconnectorversion", OLD_VERSION});
    // Nothing was installed at the old location, so the launcher's path leads nowhere.
    EXPECT_NO_THROW(vci::startOldVESPRAConnector(*properties));
    expectLogged({"Starting the previous connector version v1.7.0.10" + std::string(vci::LOCATION_SEPARATOR) +
                      properties->getOldInstallLocation(),
                  "The connector launcher executable doesn't exist"});
    expectNotLogged("didn't start");
}

TEST_F(OldConnectorStartTest, LauncherThatEndsAtOnceOrIsNoProgramIsLoggedAsNotStarted) {
    configure({"-oldconnectorversion", OLD_VERSION});
    vci::testsupport::placeStandIn(launcher());
    EXPECT_NO_THROW(vci::startOldVESPRAConnector(*properties));
    expectLogged({"The connector launcher executable didn't start"});

    // Runnable by its name and mode, but the system cannot start it.
    vci::testsupport::writeFile(launcher(), "not a program\n");
    EXPECT_NO_THROW(vci::startOldVESPRAConnector(*properties));
    expectLogged({"The connector launcher executable didn't start", "The connector launcher executable didn't start"});
    expectNotLogged("doesn't exist");
}

}  // namespace
