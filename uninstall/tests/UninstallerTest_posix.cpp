#include <sys/stat.h>

#include "UninstallerTest.h"

using namespace uninstallertest;

// The temporary directory is shared by every user here: the helper's folder
// must be one nobody else can write to.
TEST_F(UninstallerTest, HelperFolderIsTheUsersAlone) {
    EXPECT_EQ(runUninstaller(), 0);
    expectOnlyTheVersionPurged();

    const std::vector<fs::path> folders = helperFolders();
    ASSERT_EQ(folders.size(), 1u);
    struct stat status;
    ASSERT_EQ(stat(folders[0].c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
}

// Here a program's file can go while it runs, so the connector the do-nothing
// provider leaves running does not keep its version from being purged.
TEST_F(UninstallerTest, TestHarnessModeLeavesTheRunningConnectorAlone) {
    const int connector = startConnector();
    ASSERT_NE(connector, 0);

    EXPECT_EQ(runUninstaller({"-bat"}), 0);

    EXPECT_TRUE(hookCalls().empty());
    EXPECT_FALSE(processHasEnded(connector));
    expectOnlyTheVersionPurged();
    // Its run folder went with the installation, so nothing else would end it.
    vci::testsupport::killProcess(connector);
    waitUntil([connector] { return processHasEnded(connector); }, std::chrono::seconds(10));
}

// Only the low byte of an exit status reaches the caller here, and 256 would
// read as success.
TEST_F(UninstallerTest, StopCodeThatWouldReadAsSuccessEndsAsAFailure) {
    installation.steer("stopConnector", 256);
    EXPECT_EQ(runUninstaller(), 99);
    expectOnlyTheVersionPurged();
}
