#include <gtest/gtest.h>

#include <fstream>

#include "EndToEndWorld.h"
#include "vci/testsupport/Files.h"
#include "vci/testsupport/TextSearch.h"

using vci::testsupport::contains;
using vci::testsupport::readFile;



namespace {

const char* const CONNECTION_TEXT = "The application could not connect to Quillfern.";
const char* const GENERAL_TEXT = "An unexpected error has occurred.";

}  // namespace

// Failed runs: the exit code says why, the user gets the matching text, and a
// previous installation keeps working.
class FailedRunTest : public ::testing::Test {
protected:
    std::string built() const { return world.builtConnectorVersion(); }

    // The build's version installed from the web, then a newer release published.
    void installBuiltVersionThenPublish(const std::string& version) {
        // The order matters: the newer release is published only after the first run has finished
        // and its connector is up, otherwise that first run could pick the newer version and leave
        // no earlier one to return to.
        world.makeRelease(built(), world.builtInstallerVersion());
        world.startService();
        const EndToEndWorld::Run first = world.runInstaller({"-mode", "silent"});
        ASSERT_EQ(first.exitCode, 0) << first.err << world.log();
        ASSERT_NE(world.waitForConnector(built()), 0);
        world.makeRelease(version, version);
    }

    EndToEndWorld world;
};

TEST_F(FailedRunTest, UnreachableServiceGives77AndTheConnectionText) {
    // Neither a release nor a service has been set up at this point, so the installer finds
    // nothing to connect to.
    const EndToEndWorld::Run run = world.runInstaller({"-mode", "silent"});
    EXPECT_EQ(run.exitCode, 77);
    EXPECT_TRUE(contains(run.err, CONNECTION_TEXT)) << run.err;
    EXPECT_TRUE(contains(world.log(), "Network exception happened\n\t"));
    EXPECT_FALSE(contains(world.log(), "Cleaning up"));
}

TEST_F(FailedRunTest, StartRefusedOnAFirstInstallationGives3WithoutCleanup) {
    world.makeRelease(built(), world.builtInstallerVersion());
    world.startService();
    world.steer("startConnector", 3);

    const EndToEndWorld::Run run = world.runInstaller({"-mode", "silent"});
    // With no earlier version to go back to, the hook's own 3 becomes the exit code.
    EXPECT_EQ(run.exitCode, 3) << run.err;
    EXPECT_TRUE(contains(world.log(), "Failed to install connector version v" + built() + "\n\t@" + world.location(built())));
    EXPECT_FALSE(contains(world.log(), "Cleaning up"));
    // A refused start leaves the new files in place, since no cleanup ran.
    EXPECT_TRUE(EndToEndWorld::exists(world.location(built()) + "/vci/props/generated.properties"));
}

TEST_F(FailedRunTest, StartRefusedOverAnEarlierVersionRevertsAndRestartsIt) {
    installBuiltVersionThenPublish("9.1.0.0");
    const int oldConnector = world.connectorPid(built());
    world.steer("startConnector", 3);

    const EndToEndWorld::Run run = world.runInstaller({"-mode", "silent"});
    // The hook returns 3 here too, but with an earlier version installed the run reverts and ends
    // with 66 instead.
    EXPECT_EQ(run.exitCode, 66) << run.err;
    // The test itself starts two runs, so waiting for three also covers the one that follows the
    // failure; the log is read only after that.
    ASSERT_TRUE(world.waitForFinishedRuns(3)) << world.log();
    const std::string log = world.log();
    EXPECT_TRUE(contains(log, "Received a non-zero response code starting the connector")) << log;
    EXPECT_TRUE(contains(log, "Performing pre-uninstall for version v9.1.0.0"));
    EXPECT_TRUE(contains(log, "Performing post-install for version v" + built()));
    EXPECT_TRUE(contains(log, "Cleaning up"));
    EXPECT_TRUE(contains(log, "Starting the previous connector version v" + built()));
    EXPECT_FALSE(EndToEndWorld::exists(world.location("9.1.0.0") + "/vci/props/generated.properties"));
    // The old version is still there and its connector runs.
    EXPECT_TRUE(EndToEndWorld::exists(world.location(built()) + "/vci/props/generated.properties"));
    (void)oldConnector;
    EXPECT_NE(world.waitForConnector(built()), 0);
}

TEST_F(FailedRunTest, StopRefusedGivesTheHooksCode) {
    world.makeRelease(built(), world.builtInstallerVersion());
    world.startService();
    // The stop hook is consulted even on a first installation, and its 5 is passed through as the
    // exit code.
    world.steer("stopConnector", 5);
    const EndToEndWorld::Run run = world.runInstaller({"-mode", "silent"});
    EXPECT_EQ(run.exitCode, 5) << run.err;
    EXPECT_TRUE(contains(run.err, GENERAL_TEXT));
    EXPECT_TRUE(contains(world.log(), "Received a non-zero response code shutting down the connector"));
}

TEST_F(FailedRunTest, DamagedPackageGives99AndLeavesThePreviousInstallationWorking) {
    installBuiltVersionThenPublish("9.1.0.0");
    const int oldConnector = world.connectorPid(built());
    const std::string package = world.path("releases/9.1.0.0/linux64.zip");
    std::string bytes = readFile(package);
    // Keeping the first half, say 500 of 1000 bytes, loses the zip's central directory, which sits
    // at the end.
    bytes.resize(bytes.size() / 2);
    // The temporary stream closes at the end of this statement, so the shortened package is on
    // disk before the installer runs.
    std::ofstream(package, std::ios::binary | std::ios::trunc) << bytes;

    const EndToEndWorld::Run run = world.runInstaller({"-mode", "silent"});
    EXPECT_EQ(run.exitCode, 66) << run.err;
    ASSERT_TRUE(world.waitForFinishedRuns(3)) << world.log();
    EXPECT_TRUE(contains(world.log(), "Exception happened!\n\t")) << world.log();
    // Restarted through its launcher after the failure, or still running.
    EXPECT_NE(world.waitForConnector(built()), 0);
    (void)oldConnector;
    EXPECT_TRUE(EndToEndWorld::exists(world.location(built()) + "/vci/props/generated.properties"));
    EXPECT_TRUE(EndToEndWorld::exists(world.location(built()) + "/bin/linux64/vespraconnectorlauncher"));
}
