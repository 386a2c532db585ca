#include "InterruptedRuns.h"

#include <gtest/gtest.h>

#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "vci/VciConstants.h"
#include "vci/testsupport/Files.h"
#include "vci/testsupport/HeldFile.h"
#include "vci/testsupport/TextSearch.h"
#include "vci/testsupport/Waiting.h"

using vci::testsupport::contains;
using vci::testsupport::countOf;
using vci::testsupport::waitUntil;

namespace {

constexpr char NEW_VERSION[] = "9.1.0.0";

const std::string IN_PROGRESS_TEXT =
    std::string(vci::IN_PROGRESS_TEXT_START) + "VESPRA Drive Connector" + vci::IN_PROGRESS_TEXT_END;

// Whether a file or folder of that name lies anywhere below the folder.
bool foundBelow(const std::string& folder, const std::string& name) {
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        if (it->path().filename() == name) return true;
    }
    return false;
}

// The files below a folder, relative to it, in order.
std::vector<std::string> filesBelow(const std::string& folder) {
    std::vector<std::string> files;
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        if (it->is_regular_file()) files.push_back(std::filesystem::relative(it->path(), folder).string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// The log's line that holds the text, or "" when there is none.
std::string lineWith(const std::string& log, const std::string& text) {
    const std::size_t at = log.find(text);
    if (at == std::string::npos) return std::string();
    const std::size_t start = log.rfind('\n', at);
    return log.substr(start == std::string::npos ? 0 : start + 1, log.find('\n', at) - (start == std::string::npos ? 0 : start + 1));
}

// A web service that takes connections and never answers: an installer asking
// it holds the installation lock for as long as it waits.
class StalledService {
public:
    StalledService() : socket(Poco::Net::SocketAddress("127.0.0.1", 0)) {}
    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(socket.address().port()) + "/"; }
    // Whether an installer has connected; it asks only once it holds the lock.
    bool waitForCaller() {
        return socket.poll(Poco::Timespan(std::chrono::seconds(60).count(), 0), Poco::Net::Socket::SELECT_READ);
    }

private:
    Poco::Net::ServerSocket socket;
};

}  // namespace

std::string InterruptedRuns::staging(const std::string& version) const {
    return world.installedRoot() + "/.v" + version + ".staging";
}

// The sample connector with 16 MB of data that does not compress added to
// it. With the sample alone, unpacking takes about a millisecond, and the
// points while packages are fetched or unpacked can come and go between
// two looks; the data makes each last long enough to be seen.
std::string InterruptedRuns::bulkyConnector() {
    const std::string connector = world.copyOfSampleConnector("bulky");
    std::mt19937 random(17);
    std::vector<std::uint32_t> data(4 * 1024 * 1024);
    for (auto& word : data) word = random();
    std::ofstream(connector + "/bin/bulk.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size() * 4));
    return connector;
}

std::string InterruptedRuns::scannedConnector() {
    const std::string connector = world.copyOfSampleConnector("scanned");
    vci::testsupport::writeFile(connector + "/bin/scanned.dat", "what a scanner reads\n");
    return connector;
}

// The installation of the version is complete, its connector runs, and
// nothing an interrupted run left is in the way.
void InterruptedRuns::expectCompleteAndStarted(const std::string& version, const std::string& point) {
    // A run that handed over ends before the installer it started does.
    EXPECT_NE(world.waitForConnector(version), 0) << point << world.log();
    EXPECT_TRUE(waitUntil([&] { return world.runningInstallers().empty(); }, std::chrono::seconds(30)));
    EXPECT_TRUE(EndToEndWorld::exists(world.installedProgram(version, "vespraconnectorinstaller"))) << point;
    EXPECT_TRUE(EndToEndWorld::exists(world.location(version) + "/vci/props/generated.properties")) << point;
    EXPECT_TRUE(EndToEndWorld::exists(world.connectorProgram(version, "vespraconnectorlauncher"))) << point;
    for (const auto& name : EndToEndWorld::list(world.installedRoot())) {
        EXPECT_NE(name[0], '.') << point << ": " << name;
    }
}

// Starts a run with `start` and kills it at the point. The points are moments
// apart and watched from outside, so a busy machine can let one slip by: the
// run is then set up and started again, a few times, before the point counts
// as never seen.
bool InterruptedRuns::killedAt(const KillPoint& point, const std::function<int()>& start) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        if (world.killInstallersWhen(start(), point.reached)) return true;
        waitUntil([&] { return world.runningInstallers().empty(); }, std::chrono::seconds(30));
    }
    return false;
}

// The points are watched for without pause, so a kill lands at the point or a
// moment after it. Not covered, because no path marks it for long enough to be
// hit reliably: the moment after the staging folder is complete and synced and
// before its rename (the two follow each other at once); between the hooks of
// one activation.
void InterruptedRuns::killFirstInstallationAtEachPoint() {
    const std::string package = world.programsRun().platform + ".zip";
    const std::vector<KillPoint> points = {
        {"during the package download", [&] { return foundBelow(world.temporaryFolder(), package); }},
        {"while the packages are unpacked", [&] { return foundBelow(world.temporaryFolder(), "_temppackages"); }},
        {"while the connector archives are unpacked into the staging folder",
         [&] { return EndToEndWorld::exists(staging(built())); }},
        {"while the installer files are unpacked into the staging folder",
         [&] { return EndToEndWorld::exists(staging(built()) + "/vci"); }},
        // The next run finds the version installed and starts it through the
        // drive-sync set-up; the hooks before the start are not called again.
        {"after the rename, before the connector is started",
         [&] { return EndToEndWorld::exists(world.location(built())); }},
    };
    world.makeRelease(built(), world.builtInstallerVersion(), {bulkyConnector(), {}});
    world.startService();
    for (const auto& point : points) {
        ASSERT_TRUE(killedAt(point, [&] {
            world.stopConnectors();
            world.clearHomeAndTemporaryFolder();
            return world.startInstaller({"-mode", "silent"});
        })) << point.name << " never seen" << world.log();

        const EndToEndWorld::Run run = world.runInstaller({"-mode", "silent"});
        EXPECT_EQ(run.exitCode, 0) << point.name << run.err << world.log();
        expectCompleteAndStarted(built(), point.name);
        world.stopConnectors();
    }
}

void InterruptedRuns::killBackgroundUpdateAtEachPoint() {
    const std::vector<KillPoint> points = {
        {"while the new version is unpacked into the staging folder",
         [&] { return EndToEndWorld::exists(staging(NEW_VERSION)); }},
        {"while its installer files are unpacked", [&] { return EndToEndWorld::exists(staging(NEW_VERSION) + "/vci"); }},
        // The record is written before the rename; a kill in between leaves a
        // record naming an installer that is not there yet.
        {"after the pending record, before the rename", [&] { return EndToEndWorld::exists(world.metadataFile()); }},
        {"after the rename, before the update hook and the end of the run",
         [&] { return EndToEndWorld::exists(world.location(NEW_VERSION)); }},
    };
    const std::string connector = bulkyConnector();
    world.makeRelease(built(), world.builtInstallerVersion(), {connector, {}});
    world.startService();
    for (const auto& point : points) {
        int oldConnector = 0;
        ASSERT_TRUE(killedAt(point, [&] {
            world.stopConnectors();
            world.clearHomeAndTemporaryFolder();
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
        EXPECT_TRUE(waitUntil([&] { return !EndToEndWorld::exists(world.location(built())); },
                              std::chrono::seconds(30)))
            << point.name << world.log();
        world.stopConnectors();
    }
}

void InterruptedRuns::killRollover() {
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

void InterruptedRuns::startInstallersTogether(int installers, int rounds) {
    world.makeRelease(built(), world.builtInstallerVersion());
    world.startService();
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(std::to_string(installers) + " installers, round " + std::to_string(round));
        world.stopConnectors();
        world.clearHomeAndTemporaryFolder();
        const std::size_t logBefore = world.log().size();
        std::vector<int> pids;
        for (int i = 0; i < installers; ++i) pids.push_back(world.startInstaller({"-mode", "silent"}));

        for (const int pid : pids) {
            const EndToEndWorld::Run run = world.waitForExit(pid);
            EXPECT_EQ(run.exitCode, 0) << run.err << world.log();
        }
        const std::string log = world.log().substr(logBefore);
        // One installed, the others waited and then found it in place.
        EXPECT_EQ(countOf(log, "Completed installation for the connector version"), 1u) << log;
        EXPECT_GE(countOf(log, vci::LOCK_WAITING_LINE), 1u) << log;
        EXPECT_EQ(countOf(log, vci::LOCK_ACQUIRED_LINE), countOf(log, vci::LOCK_WAITING_LINE)) << log;
        EXPECT_TRUE(EndToEndWorld::exists(world.location(built()) + "/vci/props/generated.properties"));
        EXPECT_EQ(EndToEndWorld::list(world.installedRoot()), std::vector<std::string>{"v" + built()});
        EXPECT_NE(world.waitForConnector(built()), 0);
    }
}

void InterruptedRuns::secondInstallerGivesUpWhileTheFirstIsStuck() {
    StalledService stalled;
    const int first = world.startInstaller({"-mode", "silent"}, {{vci::ENV_SERVICE, stalled.baseUrl()}});
    ASSERT_TRUE(stalled.waitForCaller());

    const EndToEndWorld::Run second =
        world.waitForExit(world.startInstaller({"-mode", "silent"}, {{vci::ENV_LOCK_WAIT_SECONDS, "1"}}));
    EXPECT_EQ(second.exitCode, vci::ExitCodes::INSTALLATION_IN_PROGRESS);
    EXPECT_TRUE(contains(second.err, IN_PROGRESS_TEXT)) << second.err;
    const std::string log = world.log();
    EXPECT_TRUE(contains(log, vci::LOCK_WAITING_LINE)) << log;
    EXPECT_TRUE(contains(log, vci::LOCK_GAVE_UP_LINE + std::string("1"))) << log;
    EXPECT_TRUE(contains(log, IN_PROGRESS_TEXT));
    EXPECT_FALSE(EndToEndWorld::exists(world.installedRoot()));
    // The world kills the stuck one when it goes.
    (void)first;
}

void InterruptedRuns::rolloverWhileAFileOfTheOldVersionIsHeld() {
    world.makeRelease(built(), world.builtInstallerVersion(), {scannedConnector(), {}});
    world.startService();
    ASSERT_EQ(world.runInstaller({"-mode", "silent"}).exitCode, 0) << world.log();
    world.makeRelease(NEW_VERSION, NEW_VERSION);
    ASSERT_EQ(world.runInstaller({"-updateinbackground", "true"}).exitCode, 0) << world.log();
    const std::string old = world.location(built());
    const std::vector<std::string> oldFiles = filesBelow(old);
    vci::testsupport::HeldFile held(old + "/bin/scanned.dat", 120, world.fileHolder());

    const EndToEndWorld::Run rollover = world.runInstaller({"-mode", "silent"});
    EXPECT_EQ(rollover.exitCode, 66) << rollover.err << world.log();
    ASSERT_TRUE(world.waitForFinishedRuns(4)) << world.log();
    EXPECT_TRUE(waitUntil([&] { return world.runningInstallers().empty(); }, std::chrono::seconds(60)));
    EXPECT_NE(world.waitForConnector(NEW_VERSION), 0) << world.log();
    EXPECT_TRUE(EndToEndWorld::exists(world.location(NEW_VERSION) + "/vci/props/generated.properties"));
    const std::string log = world.log();
    if (openFilesKeepTheirFolder()) {
        // Whole under its name, or set aside in one rename: then what the removal
        // could not take (the held file's folder) is under a name no run takes
        // for an installation.
        const std::string retired = world.installedRoot() + "/.v" + built() + ".retired";
        EXPECT_TRUE(EndToEndWorld::exists(old) != EndToEndWorld::exists(retired)) << log;
        if (EndToEndWorld::exists(old)) EXPECT_EQ(filesBelow(old), oldFiles) << log;
        if (EndToEndWorld::exists(retired)) EXPECT_TRUE(EndToEndWorld::exists(retired + "/bin/scanned.dat"));
        EXPECT_TRUE(contains(lineWith(log, vci::FILE_IN_USE), "scanned.dat")) << log;
    } else {
        EXPECT_FALSE(EndToEndWorld::exists(old)) << log;
        EXPECT_FALSE(contains(log, vci::FILE_IN_USE)) << log;
    }

    // The next run that installs, once the file is let go, removes what is left
    // of the old version (the staged installer, older, hands over).
    held.release();
    const std::string next = "9.2.0.0";
    world.makeRelease(next, next);
    const EndToEndWorld::Run later = world.runInstaller({"-mode", "silent"});
    EXPECT_EQ(later.exitCode, 66) << later.err << world.log();
    EXPECT_NE(world.waitForConnector(next), 0) << world.log();
    EXPECT_TRUE(waitUntil([&] { return world.runningInstallers().empty(); }, std::chrono::seconds(60)));
    EXPECT_EQ(EndToEndWorld::list(world.installedRoot()), std::vector<std::string>{"v" + next}) << world.log();
}

void InterruptedRuns::uninstallWhileAFileOfTheVersionIsHeld() {
    world.makeRelease(built(), world.builtInstallerVersion(), {scannedConnector(), {}});
    world.startService();
    ASSERT_EQ(world.runInstaller({"-mode", "silent"}).exitCode, 0) << world.log();
    const std::string version = world.location(built());
    vci::testsupport::HeldFile held(version + "/bin/scanned.dat", 120, world.fileHolder());

    const EndToEndWorld::Run uninstall = world.runProgram(world.installedProgram(built(), "vciuninstall"), {});
    EXPECT_EQ(uninstall.exitCode, 0) << uninstall.err << world.log();
    if (openFilesKeepTheirFolder()) {
        // The helper's last retry comes ten seconds in.
        EXPECT_TRUE(waitUntil([&] { return contains(world.log(), vci::PURGE_LEFT_BEHIND); }, std::chrono::seconds(60)))
            << world.log();
        EXPECT_TRUE(contains(lineWith(world.log(), vci::PURGE_LEFT_BEHIND), "scanned.dat")) << world.log();
        EXPECT_TRUE(EndToEndWorld::exists(version + "/bin/scanned.dat"));
        EXPECT_TRUE(EndToEndWorld::exists(world.installedProgram(built(), "vciuninstall")));
    } else {
        EXPECT_TRUE(waitUntil([&] { return !EndToEndWorld::exists(version); }, std::chrono::seconds(60)))
            << world.log();
        EXPECT_FALSE(contains(world.log(), vci::PURGE_LEFT_BEHIND)) << world.log();
    }
    EXPECT_EQ(world.connectorPid(built()), 0);
}
