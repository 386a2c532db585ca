/*
 * Checks that an installation cut off by a kill, or started beside a leftover pending record,
 * still ends with a running connector after the next run. The kill scenarios live in
 * InterruptedRuns, while the record scenario is spelled out here and works through one world, from
 * a bad record on disk to a silent run and its traces.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "EndToEndWorld.h"
#include "InterruptedRuns.h"
#include "vci/testsupport/Files.h"
#include "vci/testsupport/TextSearch.h"
#include "vci/testsupport/Waiting.h"

using vci::testsupport::contains;
using vci::testsupport::readFile;

// Installers killed (kill -9) at named points; InterruptedRuns says which.
class CrashRecoveryTest : public ::testing::Test {
protected:
    std::string built() const { return world.builtConnectorVersion(); }

    // Members are initialised in declaration order, so the world has to stand before runs, which
    // is built from it.
    EndToEndWorld world;
    InterruptedRuns runs{world};
};

TEST_F(CrashRecoveryTest, KilledFirstInstallationIsCompletedByTheNextRun) { runs.killFirstInstallationAtEachPoint(); }

TEST_F(CrashRecoveryTest, KilledBackgroundUpdateLeavesTheOldConnectorAndIsCompletedLater) {
    runs.killBackgroundUpdateAtEachPoint();
}

TEST_F(CrashRecoveryTest, KilledRolloverIsCompletedByTheNextRun) { runs.killRollover(); }

// A pending record a run cannot use is set aside and the run installs as usual.
TEST_F(CrashRecoveryTest, UnusablePendingRecordsAreSetAside) {
    // The stream creates the file without execute permission, which is what makes it an installer
    // that exists but cannot be started.
    const std::string notRunnable = world.path("not-runnable");
    { std::ofstream(notRunnable) << "data"; }
    // The path is pasted into the JSON unescaped, so it must hold no quotes or backslashes.
    const auto record = [](const std::string& installer) {
        return "{\"Connector_Version\" : \"9.9.9.9\", \"Installer_Location\" : \"" + installer +
               "\", \"Installer_Version\" : \"9.9.9.9\"}";
    };
    const struct {
        const char* what;
        std::string content;
    } cases[] = {
        {"empty", ""},
        {"not JSON", "{\"Connector_Version\" : \"9.9"},
        {"missing members", "{\"Connector_Version\" : \"9.9.9.9\"}"},
        {"names a missing installer", record(world.path("gone/vespraconnectorinstaller"))},
        {"names a file that cannot be run", record(notRunnable)},
    };
    world.makeRelease(built(), world.builtInstallerVersion());
    world.startService();
    for (const auto& c : cases) {
        // The first case runs before anything is installed, so the folder for the record may not
        // exist yet. The braces below close the stream, which puts the content on disk before the
        // installer starts.
        std::filesystem::create_directories(world.installedRoot());
        { std::ofstream(world.metadataFile()) << c.content; }

        const EndToEndWorld::Run run = world.runInstaller({"-mode", "silent"});

        EXPECT_EQ(run.exitCode, 0) << c.what << run.err << world.log();
        EXPECT_FALSE(EndToEndWorld::exists(world.metadataFile())) << c.what;
        // The cases share one world and differ in content, so a copy set aside by the case before
        // would not pass here.
        EXPECT_EQ(readFile(world.metadataFile() + ".unusable"), c.content) << c.what;
        EXPECT_NE(world.waitForConnector(built()), 0) << c.what;
    }
    EXPECT_TRUE(contains(world.log(), "The pending update record is unusable and is set aside: "));
}
