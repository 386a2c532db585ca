#include "UninstallerTest.h"

#include "vci/InstallerLockFile.h"

using namespace uninstallertest;

TEST_F(UninstallerTest, StopsTheConnectorRunsPreUninstallAndThenThePurgeRemovesTheVersion) {
    const int connector = startConnector();
    ASSERT_NE(connector, 0);

    EXPECT_EQ(runUninstaller(), 0);

    EXPECT_TRUE(processHasEnded(connector));
    const std::vector<std::vector<std::string>> expected{
        {"stopConnector", installDir, VCI_CONNECTOR_VERSION},
        {"preUninstall", installDir, VCI_CONNECTOR_VERSION, "false"}};
    EXPECT_EQ(hookCalls(), expected);
    const std::string log = vci::testsupport::readText(logFile);
    EXPECT_NE(log.find("The result code from stopping the connector is: 0"), std::string::npos) << log;
    EXPECT_NE(log.find("The result code from calling pre-uninstall is: 0"), std::string::npos) << log;
    EXPECT_NE(log.find("Forking off uninstall helper binary"), std::string::npos) << log;
    expectOnlyTheVersionPurged();
}

// Named at random: a name made of the process id meets, once the id comes round
// again, the folder an earlier helper could not remove from under itself.
TEST_F(UninstallerTest, HelperRunsFromAFolderOfItsOwnInTheTemporaryDirectory) {
    EXPECT_EQ(runUninstaller(), 0);
    expectOnlyTheVersionPurged();
    const auto folders = helperFolders();
    // The temporary directory is new for each test, so the one folder found here comes from this
    // run.
    ASSERT_EQ(folders.size(), 1u);
    const std::string name = folders[0].filename().string();
    // rfind with position 0 matches at the start only, which makes this a prefix test.
    EXPECT_EQ(name.rfind("vcipurge-", 0), 0u) << name;
    EXPECT_EQ(name.find(std::to_string(lastUninstallerPid())), std::string::npos) << name;
}

// An installer at work in the same root may be writing this very version.
TEST_F(UninstallerTest, GivesUpWith33WhileAnInstallerWorksInTheRootAndTouchesNothing) {
    vci::InstallerLockFile installer(installRoot);
    ASSERT_TRUE(installer.tryLock());

    EXPECT_EQ(runUninstaller({}, {{vci::ENV_LOCK_WAIT_SECONDS, "0"}}), vci::ExitCodes::INSTALLATION_IN_PROGRESS);
    EXPECT_TRUE(hookCalls().empty());
    EXPECT_TRUE(fs::exists(fs::path(installDir) / vci::INSTALLER_FOLDER));
    const std::string log = vci::testsupport::readText(logFile);
    EXPECT_NE(log.find(vci::LOCK_WAITING_LINE), std::string::npos) << log;
    EXPECT_NE(log.find("Another installation of VESPRA Drive Connector is in progress."), std::string::npos) << log;
    EXPECT_EQ(log.find("Forking off uninstall helper binary"), std::string::npos) << log;
}

TEST_F(UninstallerTest, FailedStopEndsWithItsCodeSkipsPreUninstallAndStillPurges) {
    installation.steer("stopConnector", 5);

    EXPECT_EQ(runUninstaller(), 5);

    const std::vector<std::vector<std::string>> expected{{"stopConnector", installDir, VCI_CONNECTOR_VERSION}};
    EXPECT_EQ(hookCalls(), expected);
    const std::string log = vci::testsupport::readText(logFile);
    EXPECT_NE(log.find("Exception happened!\n\tReceived a non-zero response code shutting down the connector"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("pre-uninstall"), std::string::npos) << log;
    expectOnlyTheVersionPurged();
}

// The installation's own provider would fail the stop; the do-nothing one does
// not, and records nothing.
TEST_F(UninstallerTest, TestHarnessModeUsesTheDoNothingProviderBesideTheUninstaller) {
    installation.steer("stopConnector", 5);

    EXPECT_EQ(runUninstaller({"-bat"}), 0);

    EXPECT_TRUE(hookCalls().empty());
    expectOnlyTheVersionPurged();
}

TEST_F(UninstallerTest, HooksThatCannotBeLoadedEndWith99AndStillPurge) {
    fs::remove_all(installation.bundleFolder());
    EXPECT_EQ(runUninstaller(), 99);
    EXPECT_NE(vci::testsupport::readText(logFile).find("Exception happened!\n\t"), std::string::npos);
    expectOnlyTheVersionPurged();
}

TEST_F(UninstallerTest, IllegalArgumentEndsWith77) {
    EXPECT_EQ(runUninstaller({"notakey"}), 77);
    EXPECT_NE(vci::testsupport::readText(logFile).find("Illegal Argument...\n\t"), std::string::npos);
}
