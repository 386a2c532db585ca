/*
 * Runs the scenarios of RefusedStatements with this build's own programs, in a new EndToEndWorld
 * for each test, so a serial accepted or a connector started in one does not reach the next.
 */
#include <gtest/gtest.h>

#include "EndToEndWorld.h"
#include "RefusedStatements.h"

// The same scenarios run with the Windows programs in WindowsProgramsTest.

TEST(ReleaseStatementTest, EachLyingReleaseIsRefusedAndThePreviousConnectorKeepsRunning) {
    EndToEndWorld world;
    RefusedStatements(world).refuseEachLyingRelease();
}

TEST(ReleaseStatementTest, FreshStatementAfterARefusedOneIsAcceptedAndHandedOver) {
    EndToEndWorld world;
    RefusedStatements(world).acceptFreshStatementAfterARefusedOne();
}

TEST(ReleaseStatementTest, LowerSerialIsRefusedAfterAReinstallIntoTheSameRoot) {
    EndToEndWorld world;
    RefusedStatements(world).refuseLowerSerialAfterAReinstall();
}
