#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>

#include "EndToEndWorld.h"
#include "vci/constants/LogTexts.h"
#include "vci/testsupport/Files.h"
#include "vci/testsupport/TextSearch.h"
#include "vci/testsupport/Waiting.h"

using vci::testsupport::contains;
using vci::testsupport::readFile;

// The Windows build's programs under Wine, in the world a Windows user has: the
// release service on loopback, releases of that build signed with the world's
// key. Run when VCI_WINDOWS_BUILD_DIR names a mingw build folder.

namespace {

// Install, update by delta, roll over and uninstall in a world whose folders
// (stage, installation root, log, and the profile where it is the world's) are
// named with accented letters, CJK and a character outside the basic plane.
void installUpdateAndRemoveBelowANonAsciiFolder(EndToEndWorld& world) {
    const std::string built = world.builtConnectorVersion();
    const std::string newer = "9.1.0.0";
    const std::string earlierRelease = world.makeRelease(built, world.builtInstallerVersion());
    world.startService();
    const EndToEndWorld::Run install = world.runInstaller({"-mode", "silent"});
    ASSERT_EQ(install.exitCode, 0) << install.err << world.log();
    ASSERT_NE(world.waitForConnector(built), 0) << world.log();
    // The version comes from the stage's properties: unread, it would be v0.0.0.0.
    EXPECT_TRUE(contains(world.log(), "Completed installation for the connector version v" + built)) << world.log();

    const std::string tree = world.copyOfSampleConnector("newer");
    vci::testsupport::writeFile(tree + "/bin/" + world.programsRun().platform + "/added.txt", "new in 9.1\n");
    world.makeRelease(newer, newer, {tree, {earlierRelease}});
    const EndToEndWorld::Run background = world.runInstaller({"-updateinbackground", "true"});
    ASSERT_EQ(background.exitCode, 0) << background.err << world.log();
    EXPECT_TRUE(contains(world.log(), vci::DELTA_UPDATE_DONE)) << world.log();
    EXPECT_TRUE(EndToEndWorld::exists(world.location(newer) + "/bin/" + world.programsRun().platform + "/added.txt"));
    ASSERT_TRUE(contains(readFile(world.metadataFile()), newer)) << world.metadataFile() << world.log();

    const EndToEndWorld::Run rollover = world.runInstaller({"-mode", "silent"});
    EXPECT_EQ(rollover.exitCode, 66) << rollover.err << world.log();
    ASSERT_TRUE(world.waitForFinishedRuns(4)) << world.log();
    ASSERT_NE(world.waitForConnector(newer), 0) << world.log();
    EXPECT_TRUE(vci::testsupport::waitUntil([&] { return !EndToEndWorld::exists(world.location(built)); },
                                            std::chrono::seconds(30)))
        << world.log();
    EXPECT_FALSE(EndToEndWorld::exists(world.metadataFile()));

    const EndToEndWorld::Run uninstall = world.runProgram(world.installedProgram(newer, "vciuninstall"), {});
    EXPECT_EQ(uninstall.exitCode, 0) << uninstall.err << world.log();
    EXPECT_TRUE(vci::testsupport::waitUntil([&] { return !EndToEndWorld::exists(world.location(newer)); },
                                            std::chrono::seconds(60)))
        << world.log();
    EXPECT_EQ(world.connectorPid(newer), 0);
}

// Linux paths are bytes: the same names pass there already, which shows the
// scenario itself is sound.
TEST(NonAsciiFoldersTest, InstallUpdateRolloverAndUninstall) {
    EndToEndWorld world(EndToEndWorld::Programs::native(), vci::testsupport::NON_ASCII_NAME);
    installUpdateAndRemoveBelowANonAsciiFolder(world);
}

class WindowsProgramsTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto programs = EndToEndWorld::Programs::windowsBuild();
        if (!programs) GTEST_SKIP() << "VCI_WINDOWS_BUILD_DIR names no Windows build";
        world = std::make_unique<EndToEndWorld>(*programs);
    }

    void installBuiltVersionFromTheWeb() {
        world->makeRelease(built(), world->builtInstallerVersion());
        world->startService();
        const EndToEndWorld::Run run = world->runInstaller({"-mode", "silent"});
        ASSERT_EQ(run.exitCode, 0) << run.err << world->log();
        ASSERT_NE(world->waitForConnector(built()), 0) << world->log();
    }
    std::string built() const { return world->builtConnectorVersion(); }

    std::unique_ptr<EndToEndWorld> world;
};

TEST_F(WindowsProgramsTest, FirstInstallationHandsOverToTheNewerInstallerFromTheWeb) {
    world->makeRelease("9.1.0.0", "9.1.0.0");
    world->startService();

    const EndToEndWorld::Run run = world->runInstaller({"-mode", "silent", "-triggeredby", "tray"});
    EXPECT_EQ(run.exitCode, 66) << run.err << world->log();
    ASSERT_TRUE(world->waitForFinishedRuns(2)) << world->log();
    ASSERT_NE(world->waitForConnector("9.1.0.0"), 0) << world->log();

    EXPECT_EQ(world->connectorArguments("9.1.0.0"), (std::vector<std::string>{"-triggeredBy", "tray"}));
    EXPECT_TRUE(EndToEndWorld::exists(world->installedProgram("9.1.0.0", "vespraconnectorinstaller")));
    EXPECT_TRUE(EndToEndWorld::exists(world->installedProgram("9.1.0.0", "vciuninstall")));
    const std::string log = world->log();
    EXPECT_TRUE(contains(log, "Downloading a new installer")) << log;
    EXPECT_TRUE(contains(log, "Completed installation for the connector version v9.1.0.0")) << log;
}

TEST_F(WindowsProgramsTest, RefusesAnArchiveSignedWithAnotherKey) {
    world->makeRelease(built(), world->builtInstallerVersion());
    world->startService();
    // The build trusts a key that signed none of the archives.
    ASSERT_EQ(std::system(("minisign -G -W -p '" + world->path("keys/other.pub") + "' -s '" +
                           world->path("keys/other.sec") + "' > /dev/null 2>&1")
                              .c_str()),
              0);
    world->setBuildPublicKey(EndToEndWorld::publicKeyLine(world->path("keys/other.pub")));

    const EndToEndWorld::Run run = world->runInstaller({"-mode", "silent"});
    EXPECT_NE(run.exitCode, 0) << world->log();
    EXPECT_FALSE(EndToEndWorld::exists(world->location(built()))) << world->log();
}

TEST_F(WindowsProgramsTest, BackgroundUpdateThenRollover) {
    installBuiltVersionFromTheWeb();
    const int oldConnector = world->connectorPid(built());

    world->makeRelease("9.1.0.0", "9.1.0.0");
    const EndToEndWorld::Run background = world->runInstaller({"-updateinbackground", "true"});
    ASSERT_EQ(background.exitCode, 0) << background.err << world->log();
    EXPECT_EQ(world->connectorPid(built()), oldConnector);
    const std::string pending = readFile(world->metadataFile());
    EXPECT_TRUE(contains(pending, "\"Connector_Version\" : \"9.1.0.0\",\r\n")) << pending;
    EXPECT_TRUE(contains(pending, "vespraconnectorinstaller.exe")) << pending;
    // Windows text files: the record and the log end their lines in CR LF.
    EXPECT_TRUE(contains(readFile(world->path("installer.log")), " Log output completed\r\n"));

    const EndToEndWorld::Run rollover = world->runInstaller({"-mode", "silent"});
    EXPECT_EQ(rollover.exitCode, 66) << rollover.err << world->log();
    ASSERT_TRUE(world->waitForFinishedRuns(5)) << world->log();
    EXPECT_NE(world->waitForConnector("9.1.0.0"), 0) << world->log();
    EXPECT_TRUE(vci::testsupport::waitUntil([&] { return !EndToEndWorld::exists(world->location(built())); },
                                            std::chrono::seconds(30)))
        << world->log();
    EXPECT_EQ(world->connectorPid(built()), 0);
    EXPECT_FALSE(EndToEndWorld::exists(world->metadataFile()));
}

TEST_F(WindowsProgramsTest, InstallUpdateRolloverAndUninstallBelowANonAsciiFolder) {
    world = std::make_unique<EndToEndWorld>(world->programsRun(), vci::testsupport::NON_ASCII_NAME);
    installUpdateAndRemoveBelowANonAsciiFolder(*world);
}

TEST_F(WindowsProgramsTest, UninstallerEndsAndThePurgeHelperRemovesTheVersion) {
    installBuiltVersionFromTheWeb();

    const EndToEndWorld::Run run = world->runProgram(world->installedProgram(built(), "vciuninstall"), {});
    EXPECT_EQ(run.exitCode, 0) << run.err << world->log();
    EXPECT_TRUE(vci::testsupport::waitUntil([&] { return !EndToEndWorld::exists(world->location(built())); },
                                            std::chrono::seconds(60)))
        << world->log();
    EXPECT_EQ(world->connectorPid(built()), 0);
    EXPECT_TRUE(contains(world->log(), "Forking off uninstall helper binary")) << world->log();
}

}  // namespace
