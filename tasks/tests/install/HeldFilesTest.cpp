#include "install/HeldFilesTest.h"

#include "vci/testsupport/HeldFile.h"

using vci::testsupport::HeldFile;

// A scanner that lets go within the few seconds a removal is retried keeps
// nothing of the older version on disk.
TEST_F(HeldFilesTest, AFileHeldForAMomentIsWaitedForAndTheOlderVersionGoes) {
    HeldFile held(heldFile(), 1);

    install();

    expectInstalledAt(properties->getInstallLocation());
    EXPECT_FALSE(exists(previous));
    EXPECT_FALSE(exists(retired()));
    expectNotLogged(vci::FILE_IN_USE);
}

// Whatever a held file keeps, the older version is never left half removed
// under its own name, the new version is installed and started, and the next
// run after the file is let go leaves nothing of the older one.
TEST_F(HeldFilesTest, AFileHeldThroughTheRunNeverLeavesTheOlderVersionHalfRemoved) {
    HeldFile held(heldFile());

    install();

    expectInstalledAt(properties->getInstallLocation());
    EXPECT_EQ(hookCalls(properties->getInstallLocation()),
              (std::vector<std::string>{"stopConnector", "preUninstall", "postInstall", "startConnector"}));
    if (exists(previous)) EXPECT_TRUE(exists(previousProperties()));

    held.release();
    install();

    EXPECT_FALSE(exists(previous));
    EXPECT_FALSE(exists(retired()));
    expectInstalledAt(properties->getInstallLocation());
}
