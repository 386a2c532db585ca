#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "EndToEndWorld.h"
#include "vci/testsupport/Files.h"
#include "vci/testsupport/TextSearch.h"
#include "vci/testsupport/Waiting.h"

using vci::testsupport::contains;
using vci::testsupport::readFile;
using vci::testsupport::waitUntil;

namespace {

constexpr char NEW_VERSION[] = "9.1.0.0";

// Whether a file or folder of that name lies anywhere below the folder.
bool foundBelow(const std::string& folder, const std::string& name) {
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        if (it->path().filename() == name) return true;
    }
    return false;
}

struct KillPoint {
    const char* name;
    std::function<bool(const EndToEndWorld&)> reached;
};

}  // namespace

// Each case kills every installer of the world (kill -9) the moment the point is
// seen on disk, then a normal run must leave a complete, started installation.
// The points are watched for without pause, so a kill lands at the point or a
// moment after it. Not covered, because no path marks it for long enough to be
// hit reliably: in a first installation or a hand-over update, the moment after
// the staging folder is complete and synced and before its rename (the two
// follow each other at once); between the hooks of one activation.
class CrashRecoveryTest : public ::testing::Test {
protected:
    std::string built() const { return world.builtConnectorVersion(); }
    std::string staging(const std::string& version) const {
        return world.installedRoot() + "/.v" + version + ".staging";
    }

    // A fresh machine apart from the world's build, releases and service.
    void clearHomeAndTemporaryFolder() {
        for (const char* folder : {"home", "tmp"}) {
            std::filesystem::remove_all(world.path(folder));
            std::filesystem::create_directories(world.path(folder));
        }
    }

    // The sample connector with 16 MB of data that does not compress added to
    // it. With the sample alone, unpacking takes about a millisecond, and the
    // points while packages are fetched or unpacked can come and go between
    // two looks; the data makes each last long enough to be seen.
    std::string bulkyConnector() {
        const std::string connector = world.copyOfSampleConnector("bulky");
        std::mt19937 random(17);
        std::vector<std::uint32_t> data(4 * 1024 * 1024);
        for (auto& word : data) word = random();
        std::ofstream(connector + "/bin/bulk.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size() * 4));
        return connector;
    }

    // The installation of the version is complete, its connector runs, and
    // nothing an interrupted run left is in the way.
    void expectCompleteAndStarted(const std::string& version, const std::string& point) {
        const std::string location = world.location(version);
        // A run that handed over ends before the installer it started does.
        EXPECT_NE(world.waitForConnector(version), 0) << point << world.log();
        EXPECT_TRUE(waitUntil([&] { return world.runningInstallers().empty(); }, std::chrono::seconds(30)));
        EXPECT_TRUE(EndToEndWorld::exists(location + "/vci/bin/linux64/vespraconnectorinstaller")) << point;
        EXPECT_TRUE(EndToEndWorld::exists(location + "/vci/props/generated.properties")) << point;
        EXPECT_TRUE(EndToEndWorld::exists(location + "/bin/linux64/vespraconnectorlauncher")) << point;
        for (const auto& name : EndToEndWorld::list(world.installedRoot())) {
            EXPECT_NE(name[0], '.') << point << ": " << name;
        }
    }

    // Starts a run with `start` and kills it at the point. The points are moments
    // apart and watched from outside, so a busy machine can let one slip by: the
    // run is then set up and started again, a few times, before the point counts
    // as never seen.
    bool killedAt(const KillPoint& point, const std::function<int()>& start) {
        for (int attempt = 0; attempt < 4; ++attempt) {
            if (world.killInstallersWhen(start(), [&] { return point.reached(world); })) return true;
            waitUntil([&] { return world.runningInstallers().empty(); }, std::chrono::seconds(30));
        }
        return false;
    }

    EndToEndWorld world;
};

TEST_F(CrashRecoveryTest, KilledFirstInstallationIsCompletedByTheNextRun) {
    const std::vector<KillPoint> points = {
        {"during the package download", [](const EndToEndWorld& w) { return foundBelow(w.path("tmp"), "linux64.zip"); }},
        {"while the packages are unpacked",
         [](const EndToEndWorld& w) { return foundBelow(w.path("tmp"), "_temppackages"); }},
        {"while the connector archives are unpacked into the staging folder",
         [this](const EndToEndWorld&) { return EndToEndWorld::exists(staging(built())); }},
        {"while the installer files are unpacked into the staging folder",
         [this](const EndToEndWorld&) { return EndToEndWorld::exists(staging(built()) + "/vci"); }},
        // The next run finds the version installed and starts it through the
        // drive-sync set-up; the hooks before the start are not called again.
        {"after the rename, before the connector is started",
         [this](const EndToEndWorld& w) { return EndToEndWorld::exists(w.location(built())); }},
    };
    world.makeRelease(built(), world.builtInstallerVersion(), {bulkyConnector(), {}});
    world.startService();
    for (const auto& point : points) {
        ASSERT_TRUE(killedAt(point, [&] {
            world.stopConnectors();
            clearHomeAndTemporaryFolder();
            return world.startInstaller({"-mode", "silent"});
        })) << point.name << " never seen" << world.log();

        const EndToEndWorld::Run run = world.runInstaller({"-mode", "silent"});
        EXPECT_EQ(run.exitCode, 0) << point.name << run.err << world.log();
        expectCompleteAndStarted(built(), point.name);
        world.stopConnectors();
    }
}

TEST_F(CrashRecoveryTest, KilledBackgroundUpdateLeavesTheOldConnectorAndIsCompletedLater) {
    const std::vector<KillPoint> points = {
        {"while the new version is unpacked into the staging folder",
         [this](const EndToEndWorld&) { return EndToEndWorld::exists(staging(NEW_VERSION)); }},
        {"while its installer files are unpacked",
         [this](const EndToEndWorld&) { return EndToEndWorld::exists(staging(NEW_VERSION) + "/vci"); }},
        // The record is written before the rename; a kill in between leaves a
        // record naming an installer that is not there yet.
        {"after the pending record, before the rename",
         [](const EndToEndWorld& w) { return EndToEndWorld::exists(w.metadataFile()); }},
        {"after the rename, before the update hook and the end of the run",
         [](const EndToEndWorld& w) { return EndToEndWorld::exists(w.location(NEW_VERSION)); }},
    };
    const std::string connector = bulkyConnector();
    world.makeRelease(built(), world.builtInstallerVersion(), {connector, {}});
    world.startService();
    for (const auto& point : points) {
        int oldConnector = 0;
        ASSERT_TRUE(killedAt(point, [&] {
            world.stopConnectors();
            clearHomeAndTemporaryFolder();
            std::filesystem::remove_all(world.path("releases/" + std::string(NEW_VERSION)));
            const EndToEndWorld::Run first = world.runInstaller({"-mode", "silent"});
            EXPECT_EQ(first.exitCode, 0) << first.err << world.log();
            oldConnector = world.waitForConnector(built());
            world.makeRelease(NEW_VERSION, NEW_VERSION, {connector, {}});
            return world.startInstaller({"-updateinbackground", "true"});
        })) << point.name << " never seen" << world.log();
        // The connector in use is untouched until the new one takes over.
        EXPECT_EQ(world.connectorPid(built()), oldConnector) << point.name;
        EXPECT_TRUE(EndToEndWorld::exists(world.location(built()) + "/vci/props/generated.properties"));

        // The next run hands over (to the pending installer or one from the web),
        // and the new version ends up complete and started in place of the old.
        const EndToEndWorld::Run run = world.runInstaller({"-mode", "silent"});
        EXPECT_TRUE(run.exitCode == 0 || run.exitCode == 66) << point.name << run.exitCode << world.log();
        expectCompleteAndStarted(NEW_VERSION, point.name);
        EXPECT_FALSE(EndToEndWorld::exists(world.location(built()))) << point.name << world.log();
        world.stopConnectors();
    }
}

TEST_F(CrashRecoveryTest, KilledRolloverIsCompletedByTheNextRun) {
    world.makeRelease(built(), world.builtInstallerVersion());
    world.startService();
    ASSERT_EQ(world.runInstaller({"-mode", "silent"}).exitCode, 0) << world.log();
    world.makeRelease(NEW_VERSION, NEW_VERSION);
    ASSERT_EQ(world.runInstaller({"-updateinbackground", "true"}).exitCode, 0) << world.log();

    // The pending installer has stopped the old connector but not yet started
    // the new one.
    const int pid = world.startInstaller({"-mode", "silent"});
    ASSERT_TRUE(world.killInstallersWhen(pid, [&] {
        for (const auto& line : world.trace(NEW_VERSION)) {
            if (!line.empty() && line[0] == "stopConnector") return true;
        }
        return false;
    })) << world.log();

    const EndToEndWorld::Run run = world.runInstaller({"-mode", "silent"});
    EXPECT_TRUE(run.exitCode == 0 || run.exitCode == 66) << run.exitCode << world.log();
    expectCompleteAndStarted(NEW_VERSION, "during the roll-over");
}

// A pending record a run cannot use is set aside and the run installs as usual.
TEST_F(CrashRecoveryTest, UnusablePendingRecordsAreSetAside) {
    const std::string notRunnable = world.path("not-runnable");
    { std::ofstream(notRunnable) << "data"; }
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
        std::filesystem::create_directories(world.installedRoot());
        { std::ofstream(world.metadataFile()) << c.content; }

        const EndToEndWorld::Run run = world.runInstaller({"-mode", "silent"});

        EXPECT_EQ(run.exitCode, 0) << c.what << run.err << world.log();
        EXPECT_FALSE(EndToEndWorld::exists(world.metadataFile())) << c.what;
        EXPECT_EQ(readFile(world.metadataFile() + ".unusable"), c.content) << c.what;
        EXPECT_NE(world.waitForConnector(built()), 0) << c.what;
    }
    EXPECT_TRUE(contains(world.log(), "The pending update record is unusable and is set aside: "));
}
