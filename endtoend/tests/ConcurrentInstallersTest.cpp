#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EndToEndWorld.h"
#include "InterruptedRuns.h"
#include "vci/VciConstants.h"
#include "vci/testsupport/TextSearch.h"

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

    const EndToEndWorld::Run first = world.waitForExit(world.startInstaller({"-mode", "silent"}));
    ASSERT_EQ(first.exitCode, 66) << first.err << world.log();
    // The first installer is gone; the one it handed over to holds the lock.
    const EndToEndWorld::Run second = world.waitForExit(world.startInstaller({"-mode", "silent"}));
    EXPECT_EQ(second.exitCode, 66) << second.err;
    ASSERT_TRUE(world.waitForFinishedRuns(4)) << world.log();

    const std::string log = world.log();
    EXPECT_GE(countOf(log, vci::LOCK_ADOPTED_LINE), 2u) << log;
    EXPECT_TRUE(contains(log, vci::LOCK_WAITING_LINE)) << log;
    EXPECT_EQ(countOf(log, "Completed installation for the connector version"), 1u) << log;
    EXPECT_TRUE(EndToEndWorld::exists(world.location("9.1.0.0") + "/vci/props/generated.properties"));
    EXPECT_NE(world.waitForConnector("9.1.0.0"), 0);
}
