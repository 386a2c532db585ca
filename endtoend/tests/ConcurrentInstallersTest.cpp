#include <gtest/gtest.h>

#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>

#include <chrono>
#include <string>
#include <vector>

#include "EndToEndWorld.h"
#include "InterruptedRuns.h"
#include "vci/VciConstants.h"
#include "vci/testsupport/TextSearch.h"
#include "vci/testsupport/Waiting.h"

using vci::testsupport::contains;
using vci::testsupport::countOf;

// Installers started at the same time in one installation root: one works,
// the others wait for it and never work beside it.
class ConcurrentInstallersTest : public ::testing::Test {};

TEST_F(ConcurrentInstallersTest, InstallersStartedTogetherAllEndWellWithOneCompleteInstallation) {
    for (const int installers : {2, 3}) {
        EndToEndWorld world;
        InterruptedRuns(world).startInstallersTogether(installers, 5);
    }
}

TEST_F(ConcurrentInstallersTest, SecondInstallerGivesUpWith33WhileTheFirstIsStuck) {
    EndToEndWorld world;
    InterruptedRuns(world).secondInstallerGivesUpWhileTheFirstIsStuck();
}

TEST_F(ConcurrentInstallersTest, HandOverPassesTheLockOnSoALaterInstallerWaits) {
    EndToEndWorld world;
    world.makeRelease("9.1.0.0", "9.1.0.0");
    world.startService();

    // The second installer asks for the lock while the first hands over: the
    // one handed over to holds it by then, and the second waits for it.
    const int firstPid = world.startInstaller({"-mode", "silent"});
    ASSERT_TRUE(vci::testsupport::waitUntil([&] { return contains(world.log(), "Handing over to the installer"); },
                                            std::chrono::seconds(60), std::chrono::milliseconds(5)))
        << world.log();
    const int secondPid = world.startInstaller({"-mode", "silent"});
    const EndToEndWorld::Run first = world.waitForExit(firstPid);
    ASSERT_EQ(first.exitCode, 66) << first.err << world.log();
    const EndToEndWorld::Run second = world.waitForExit(secondPid);
    EXPECT_EQ(second.exitCode, 66) << second.err;
    ASSERT_TRUE(world.waitForFinishedRuns(4)) << world.log();

    const std::string log = world.log();
    EXPECT_GE(countOf(log, vci::LOCK_ADOPTED_LINE), 2u) << log;
    EXPECT_TRUE(contains(log, vci::LOCK_WAITING_LINE)) << log;
    EXPECT_LT(log.find(vci::LOCK_ADOPTED_LINE), log.find(vci::LOCK_ACQUIRED_LINE)) << log;
    EXPECT_EQ(countOf(log, "Completed installation for the connector version"), 1u) << log;
    EXPECT_TRUE(EndToEndWorld::exists(world.location("9.1.0.0") + "/vci/props/generated.properties"));
    EXPECT_NE(world.waitForConnector("9.1.0.0"), 0);
}
