/*
 * Checks the Drive Sync setup from the call down to the started process. Each test configures the
 * properties, puts a sample connector (or an empty folder) at the install location they give, runs
 * the setup and then looks at the process, the exception or the log. The start hook either really
 * starts a connector or is steered to return a chosen code.
 */
#include "HookTaskFixture.h"
#include "servicefw/FrameworkException.h"
#include "vci/ConnectorStartTasks.h"
#include "vci/HookTasks.h"
#include "vci/VciConstants.h"
#include "vci/VciException.h"

namespace {

class DriveSyncSetupTest : public HookTaskFixture {};

TEST_F(DriveSyncSetupTest, StartsTheInstalledConnector) {
    configure({"-restartargs", "startVESPRADriveConnector"});
    auto& installation = installAt(properties->getInstallLocation());

    vci::setupVespraDriveSync(*properties);

    const int pid = installation.runningConnectorPid();
    ASSERT_NE(pid, 0);
    // Without a -triggeredby argument the reason falls back to VCI_EXTERNAL_START, while the
    // restart argument is handed on unchanged.
    const std::vector<std::string> expected{"-triggeredBy", "VCI_EXTERNAL_START", "-restartArgs",
                                            "startVESPRADriveConnector"};
    EXPECT_EQ(vci::testsupport::processArguments(pid), expected);
    expectLogged({"Setting up the VESPRA Drive Sync version " + properties->getConnectorVersionAsString() +
                      vci::LOCATION_SEPARATOR + properties->getInstallLocation(),
                  "The result code from calling starting the connector is: 0",
                  "Setting up the VESPRA Drive Sync complete"});

    // Ends the process this test started, which would otherwise outlive it.
    EXPECT_EQ(vci::callStopConnector(vci::acquireHooks(*properties), *properties), 0);
    EXPECT_TRUE(vci::testsupport::processHasEnded(pid));
}

TEST_F(DriveSyncSetupTest, AnyNonZeroStartResultFailsWith44) {
    // Positive and negative codes alike become 44 in the exception, so the hook's own code is
    // found only in the log line.
    for (int code : {3, 55, -1}) {
        configure({});
        auto& installation = installAt(properties->getInstallLocation());
        installation.steer("startConnector", code);
        try {
            vci::setupVespraDriveSync(*properties);
            FAIL() << "no failure for " << code;
        } catch (const vci::VciException& e) {
            EXPECT_EQ(e.getCode(), 44);
            EXPECT_STREQ(e.what(), "Received a non-zero response code setting up the VESPRA Drive Sync");
        }
        expectLogged({"The result code from calling starting the connector is: " + std::to_string(code)});
        // The next code needs an empty location again, without the steering of this round.
        installations.clear();
        std::filesystem::remove_all(properties->getInstallLocation());
    }
    expectNotLogged("Setting up the VESPRA Drive Sync complete");
}

TEST_F(DriveSyncSetupTest, MissingHooksBundlePassesTheFrameworkFailureThrough) {
    configure({});
    // The platform's folder exists but holds no bundle, so it is the bundle that is missed and not
    // the folder.
    std::filesystem::create_directories(properties->getInstallLocation() + "/bin/" + vci::platform::PLATFORM_TAG);
    EXPECT_THROW(vci::setupVespraDriveSync(*properties), servicefw::FrameworkException);
    expectNotLogged("Setting up the VESPRA Drive Sync complete");
}

}  // namespace
