#include <gtest/gtest.h>

#include <sys/statvfs.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <memory>
#include <string>
#include <vector>

#include "EndToEndWorld.h"
#include "vci/testsupport/Processes.h"
#include "vci/testsupport/SampleInstallation.h"
#include "vci/testsupport/SmallFileSystems.h"
#include "vci/testsupport/TextSearch.h"
#include "vci/testsupport/Waiting.h"

using vci::testsupport::SampleInstallation;
using vci::testsupport::SmallFileSystemsHolder;
using vci::testsupport::contains;
using vci::testsupport::waitUntil;

namespace {

constexpr char NEW_VERSION[] = "9.1.0.0";
// How a write that finds no room is logged.
const std::string WRITE_FAILED = std::string("not enough disk space (") + std::strerror(ENOSPC) + ")";
// Room enough for several installations, and files without a practical limit.
constexpr char ROOMY[] = "size=256m,nr_inodes=100000";

struct Usage {
    unsigned long long bytes;
    unsigned long long files;
};

Usage usageOf(const std::string& folder) {
    struct statvfs stats {};
    if (::statvfs(folder.c_str(), &stats) != 0) throw std::runtime_error("statvfs " + folder);
    return {static_cast<unsigned long long>(stats.f_blocks - stats.f_bfree) * stats.f_frsize,
            static_cast<unsigned long long>(stats.f_files - stats.f_ffree)};
}

// How the file system is made to run out: its options given what the
// installation root already holds when the run starts.
struct Shortage {
    const char* what;
    std::function<std::string(const Usage& before)> options;
    // What the failed run's log must say about it.
    std::string logged;
};

}  // namespace

// The installation root lies on a small file system of its own, seen only by the
// installers and connectors of the test (a private mount namespace); downloads go
// to the world's temporary folder elsewhere, so the packages arrive and the run
// fails where it writes into the root.
class FullDiskTest : public ::testing::Test {
protected:
    ~FullDiskTest() override {
        // The world cannot see the connectors of installations on the small file system.
        for (int pid : vci::testsupport::processesRunningFrom(world.installedRoot())) {
            vci::testsupport::killProcess(pid);
        }
    }

    std::string built() const { return world.builtConnectorVersion(); }
    std::string root() const { return world.path("home/.local/share/Quillfern"); }
    // A path of the installations, as the test can read it.
    std::string inside(const std::string& path) const { return holder->seenFromOutside(path); }
    bool present(const std::string& path) const { return EndToEndWorld::exists(inside(path)); }
    Usage usage() const { return usageOf(inside(root())); }

    // Mounts the root with the options; the refusal, or "" when mounted.
    std::string mountRoot(const std::string& options) {
        holder.reset();
        holder = std::make_unique<SmallFileSystemsHolder>(
            std::vector<vci::testsupport::SmallFileSystem>{{root(), "mode=0700," + options}});
        world.runThrough(holder->enterCommand());
        return holder->refusal();
    }

    void makeRoomy() { holder->remount(root(), ROOMY); }

    // The log of the run after `before` lines of it.
    std::string logSince(std::size_t before) const { return world.log().substr(before); }

    // A failed run left neither a version folder of the version it installed nor
    // a staging folder or anything else set aside.
    void expectNothingOf(const std::string& version, const std::string& what) {
        EXPECT_FALSE(present(world.location(version))) << what;
        for (const auto& name : EndToEndWorld::list(inside(world.installedRoot()))) {
            EXPECT_NE(name[0], '.') << what << ": " << name;
        }
    }

    void expectCompleteAndStarted(const std::string& version, const std::string& what) {
        const std::string location = world.location(version);
        EXPECT_NE(SampleInstallation::existing(inside(location)).waitForConnector(std::chrono::seconds(20)), 0)
            << what << world.log();
        EXPECT_TRUE(waitUntil([&] { return world.runningInstallers().empty(); }, std::chrono::seconds(30)));
        EXPECT_TRUE(present(location + "/vci/bin/linux64/vespraconnectorinstaller")) << what;
        EXPECT_TRUE(present(location + "/vci/props/generated.properties")) << what;
        EXPECT_TRUE(present(location + "/bin/linux64/vespraconnectorlauncher")) << what;
        for (const auto& name : EndToEndWorld::list(inside(world.installedRoot()))) {
            EXPECT_NE(name[0], '.') << what << ": " << name;
        }
    }

    void stopConnectors() {
        for (int pid : vci::testsupport::processesRunningFrom(world.installedRoot())) {
            vci::testsupport::killProcess(pid);
            waitUntil([pid] { return vci::testsupport::processHasEnded(pid); }, std::chrono::seconds(10));
        }
    }

    EndToEndWorld world;
    std::unique_ptr<SmallFileSystemsHolder> holder;
};

#define MOUNT_ROOT_OR_SKIP(options)                                                                          \
    if (const std::string refusal = mountRoot(options); !refusal.empty())                                    \
    GTEST_SKIP() << "a tmpfs in a private mount namespace could not be made: " << refusal

TEST_F(FullDiskTest, FirstInstallationOntoAFullFileSystemFailsCleanlyAndTheNextRunWithRoomCompletesIt) {
    const std::vector<Shortage> shortages = {
        // The packages' recorded sizes exceed the room: nothing is unpacked.
        {"too small for the packages", [](const Usage&) { return std::string("size=256k"); },
         "not enough disk space (needs "},
        // Bytes to spare, so the free-space check passes, but the file system
        // runs out of files (inodes) part way through the unpacking.
        {"too few files for the packages", [](const Usage& before) {
             // (One of the files is the record of accepted statement serials in the root.)
             return "size=64m,nr_inodes=" + std::to_string(before.files + 13);
         },
         WRITE_FAILED},
    };
    world.makeRelease(built(), world.builtInstallerVersion());
    world.startService();
    for (const auto& shortage : shortages) {
        std::filesystem::remove_all(world.path("tmp"));
        std::filesystem::create_directories(world.path("tmp"));
        MOUNT_ROOT_OR_SKIP(ROOMY);
        holder->remount(root(), shortage.options(usage()));
        const std::size_t before = world.log().size();

        const EndToEndWorld::Run failed = world.runInstaller({"-mode", "silent"});

        const std::string log = logSince(before);
        EXPECT_EQ(failed.exitCode, 99) << shortage.what << failed.err << log;
        EXPECT_TRUE(contains(log, shortage.logged)) << shortage.what << log;
        EXPECT_FALSE(contains(log, "CRC")) << shortage.what << log;
        expectNothingOf(built(), shortage.what);

        makeRoomy();
        const EndToEndWorld::Run next = world.runInstaller({"-mode", "silent"});
        EXPECT_EQ(next.exitCode, 0) << shortage.what << next.err << world.log();
        expectCompleteAndStarted(built(), shortage.what);
        stopConnectors();
    }
}

TEST_F(FullDiskTest, BackgroundUpdateOntoAFullFileSystemLeavesThePreviousVersionWorking) {
    const std::vector<Shortage> shortages = {
        {"too small for the new version",
         [](const Usage& before) { return "size=" + std::to_string(before.bytes + (64 << 10)); },
         "not enough disk space (needs "},
        {"too few files for the new version",
         [](const Usage& before) { return "nr_inodes=" + std::to_string(before.files + 12); },
         WRITE_FAILED},
    };
    world.makeRelease(built(), world.builtInstallerVersion());
    world.startService();
    for (const auto& shortage : shortages) {
        holder.reset();
        for (const char* folder : {"home", "tmp"}) {
            std::filesystem::remove_all(world.path(folder));
            std::filesystem::create_directories(world.path(folder));
        }
        std::filesystem::remove_all(world.path("releases/" + std::string(NEW_VERSION)));
        MOUNT_ROOT_OR_SKIP(ROOMY);
        const EndToEndWorld::Run first = world.runInstaller({"-mode", "silent"});
        ASSERT_EQ(first.exitCode, 0) << first.err << world.log();
        const int oldConnector =
            SampleInstallation::existing(inside(world.location(built()))).waitForConnector(std::chrono::seconds(20));
        ASSERT_NE(oldConnector, 0) << world.log();
        world.makeRelease(NEW_VERSION, NEW_VERSION);
        holder->remount(root(), shortage.options(usage()));
        const std::size_t before = world.log().size();

        const EndToEndWorld::Run failed = world.runInstaller({"-updateinbackground", "true"});

        const std::string log = logSince(before);
        EXPECT_EQ(failed.exitCode, 99) << shortage.what << failed.err << log;
        EXPECT_TRUE(contains(log, shortage.logged)) << shortage.what << log;
        EXPECT_FALSE(contains(log, "CRC")) << shortage.what << log;
        expectNothingOf(NEW_VERSION, shortage.what);
        // No record names a version that is not there, and the connector in use
        // and its installation are untouched.
        EXPECT_FALSE(present(world.metadataFile())) << shortage.what;
        EXPECT_EQ(SampleInstallation::existing(inside(world.location(built()))).runningConnectorPid(), oldConnector)
            << shortage.what;
        EXPECT_TRUE(present(world.location(built()) + "/vci/props/generated.properties")) << shortage.what;

        makeRoomy();
        const EndToEndWorld::Run next = world.runInstaller({"-mode", "silent"});
        EXPECT_TRUE(next.exitCode == 0 || next.exitCode == 66) << shortage.what << next.exitCode << world.log();
        expectCompleteAndStarted(NEW_VERSION, shortage.what);
        EXPECT_FALSE(present(world.location(built()))) << shortage.what << world.log();
        stopConnectors();
    }
}
