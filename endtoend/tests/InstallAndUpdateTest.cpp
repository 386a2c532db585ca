#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

#include <Poco/File.h>

#include "EndToEndWorld.h"
#include "vci/VciConstants.h"
#include "vci/testsupport/CuttingRelay.h"
#include "vci/testsupport/Files.h"
#include "vci/testsupport/Processes.h"
#include "vci/testsupport/TextSearch.h"

using vci::testsupport::contains;
using vci::testsupport::countOf;
using vci::testsupport::readFile;



namespace {

std::vector<std::string> operations(const std::vector<std::vector<std::string>>& trace) {
    std::vector<std::string> names;
    for (const auto& line : trace) names.push_back(line.empty() ? "" : line[0]);
    return names;
}

constexpr const char* RELEASE_DATA_REQUEST = "POST /releasedata/VCI/latest";

}  // namespace

class InstallAndUpdateTest : public ::testing::Test {
protected:
    // An installation of the build's own version from the web, as a first run makes it.
    void installBuiltVersionFromTheWeb() {
        world.makeRelease(built(), world.builtInstallerVersion());
        world.startService();
        const EndToEndWorld::Run run = world.runInstaller({"-mode", "silent"});
        ASSERT_EQ(run.exitCode, 0) << run.err << world.log();
        ASSERT_NE(world.waitForConnector(built()), 0);
    }
    std::string built() const { return world.builtConnectorVersion(); }

    EndToEndWorld world;
};

using Server = EndToEndWorld::Server;

// The scenarios that fetch from the web, once from the release service alone and
// once from nginx serving the release folder in front of it.
class InstallAndUpdateFromServerTest : public InstallAndUpdateTest, public ::testing::WithParamInterface<Server> {
protected:
    void SetUp() override { world.serveBy(GetParam()); }
};

INSTANTIATE_TEST_SUITE_P(Servers, InstallAndUpdateFromServerTest,
                         ::testing::Values(Server::ReleaseService, Server::Nginx),
                         [](const ::testing::TestParamInfo<Server>& info) { return EndToEndWorld::nameOf(info.param); });

TEST_P(InstallAndUpdateFromServerTest, FirstInstallationFromTheWeb) {
    installBuiltVersionFromTheWeb();
    const std::string location = world.location(built());
    EXPECT_TRUE(EndToEndWorld::exists(location + "/vci/bin/linux64/vespraconnectorinstaller"));
    EXPECT_TRUE(EndToEndWorld::exists(location + "/vci/props/generated.properties"));
    EXPECT_TRUE(EndToEndWorld::exists(location + "/bin/linux64/vespraconnectorlauncher"));
    EXPECT_EQ(operations(world.trace(built())),
              (std::vector<std::string>{"stopConnector", "preUninstall", "postInstall", "startConnector"}));
    EXPECT_EQ(world.trace(built())[0][2], "0.0.0.0");
    EXPECT_EQ(world.connectorArguments(built()),
              (std::vector<std::string>{"-triggeredBy", "VCI_EXTERNAL_START"}));

    const std::string log = world.log();
    EXPECT_TRUE(contains(log, "Checking for a new installer version"));
    EXPECT_TRUE(contains(log, "Completed installation for the connector version v" + built()));
    // Downloads and unpacked packages go with the run.
    EXPECT_EQ(EndToEndWorld::list(world.path("tmp")), std::vector<std::string>{});
    // The update check, the packages and the installer archive share one answer,
    // and the downloads after it share connections (the server keeps them open).
    const std::string requests = world.requestLog();
    EXPECT_EQ(countOf(requests, RELEASE_DATA_REQUEST), 1u) << requests;
    std::set<std::string> clients;
    std::size_t lines = 0;
    for (std::size_t at = 0; at < requests.size();) {
        const std::size_t end = requests.find('\n', at);
        const std::string line = requests.substr(at, end == std::string::npos ? std::string::npos : end - at);
        const std::size_t client = line.find("] ");
        if (client != std::string::npos && (contains(line, " GET ") || contains(line, " POST "))) {
            clients.insert(line.substr(client + 2, line.find(' ', client + 2) - client - 2));
            ++lines;
        }
        at = end == std::string::npos ? requests.size() : end + 1;
    }
    // The release data, the statement and its signature, then three archives each with its signature.
    EXPECT_EQ(lines, 9u) << requests;
    EXPECT_LT(clients.size(), lines) << requests;
}

TEST_F(InstallAndUpdateTest, InstallsFromGivenArchivesWithoutAskingTheService) {
    const std::string release = world.makeRelease(built(), world.builtInstallerVersion());
    world.makeRelease(built(), "1.0.0.0");
    // A source folder: the packages beside two installer archives, the newer wins.
    const std::string source = world.path("source");
    Poco::File(source + "/packages").createDirectories();
    EXPECT_EQ(std::system(("cd '" + source + "/packages' && unzip -q '" + release + "/linux64.zip' && unzip -q '" +
                           release + "/common.zip'").c_str()), 0);
    Poco::File(release + "/vespraconnectorinstaller.zip").copyTo(source + "/vci-new.zip");
    Poco::File(world.path("releases/1.0.0.0/vespraconnectorinstaller.zip")).copyTo(source + "/vci-old.zip");
    world.startService();

    const EndToEndWorld::Run run = world.runInstaller({"-mode", "silent", "-source", source});
    ASSERT_EQ(run.exitCode, 0) << run.err << world.log();
    EXPECT_NE(world.waitForConnector(built()), 0);
    EXPECT_FALSE(contains(world.service().log(), "releasedata")) << world.service().log();
    EXPECT_FALSE(contains(world.service().log(), "GET")) << world.service().log();
    const std::string installed = readFile(world.location(built()) + "/vci/props/generated.properties");
    EXPECT_TRUE(contains(installed, "installer.version=" + world.builtInstallerVersion()));
    EXPECT_TRUE(EndToEndWorld::exists(source + "/packages/linux64"));
}

TEST_P(InstallAndUpdateFromServerTest, HandsOverToANewerInstallerFromTheWeb) {
    world.makeRelease("9.1.0.0", "9.1.0.0");
    world.startService();

    const EndToEndWorld::Run run = world.runInstaller({"-mode", "silent", "-triggeredby", "tray"});
    EXPECT_EQ(run.exitCode, 66) << run.err << world.log();
    ASSERT_TRUE(world.waitForFinishedRuns(2)) << world.log();
    ASSERT_NE(world.waitForConnector("9.1.0.0"), 0) << world.log();

    EXPECT_EQ(world.connectorArguments("9.1.0.0"), (std::vector<std::string>{"-triggeredBy", "tray"}));
    const std::string log = world.log();
    EXPECT_TRUE(contains(log, "Downloading a new installer"));
    // Each installer asks for the release data once; the new one installs itself
    // from the archive the first one fetched and verified.
    const std::string requests = world.requestLog();
    EXPECT_EQ(countOf(requests, RELEASE_DATA_REQUEST), 2u) << requests;
    EXPECT_EQ(countOf(requests, "/vespraconnectorinstaller.zip "), 1u) << requests;
    EXPECT_EQ(countOf(requests, "/vespraconnectorinstaller.zip.minisig "), 1u) << requests;
    EXPECT_TRUE(contains(log, vci::HANDED_OVER_ARCHIVE_USED)) << log;
    // The new installer ran from the first run's temporary folder and removed it
    // when it ended; its own went with it too.
    EXPECT_EQ(EndToEndWorld::list(world.path("tmp")), std::vector<std::string>{});
}

// The new installer is told which connector version the old one installs: for a
// connector as old as 1.7.0.10 it then adds the restart arguments such
// connectors need, which the started connector records.
TEST_F(InstallAndUpdateTest, HandedOverInstallerIsToldTheConnectorVersionItReplaces) {
    world.setBuiltConnectorVersion("1.7.0.10");
    world.makeRelease("9.1.0.0", "9.1.0.0");
    world.startService();

    const EndToEndWorld::Run run = world.runInstaller({"-mode", "silent"});
    EXPECT_EQ(run.exitCode, 66) << run.err << world.log();
    ASSERT_TRUE(world.waitForFinishedRuns(2)) << world.log();
    ASSERT_NE(world.waitForConnector("9.1.0.0"), 0) << world.log();

    EXPECT_EQ(world.connectorArguments("9.1.0.0"),
              (std::vector<std::string>{"-triggeredBy", "VCI_EXTERNAL_START", "-restartArgs",
                                        "startVESPRADriveConnector"}));
}

TEST_F(InstallAndUpdateTest, BackgroundHandOverEndsWithTheNewInstallersCode) {
    world.makeRelease("9.1.0.0", "9.1.0.0");
    world.startService();
    world.steer("postBackgroundUpdate", 7);

    const EndToEndWorld::Run run = world.runInstaller({"-updateinbackground", "true"});
    EXPECT_EQ(run.exitCode, 7) << run.err << world.log();
    // The first run waited for the new installer and removed what both used.
    EXPECT_EQ(EndToEndWorld::list(world.path("tmp")), std::vector<std::string>{});
    EXPECT_TRUE(contains(world.log(), "Received a non-zero response code running post-background-update hook"));

    // The failed attempt left its version recorded as pending but unmarked as
    // installed; a retry installs it again and must not delete it as "prior".
    world.clearSteering();
    const EndToEndWorld::Run retry = world.runInstaller({"-updateinbackground", "true"});
    EXPECT_EQ(retry.exitCode, 0) << retry.err << world.log();
    EXPECT_TRUE(EndToEndWorld::exists(world.location("9.1.0.0") + "/vci/bin/linux64/vespraconnectorinstaller"));
    EXPECT_TRUE(EndToEndWorld::exists(world.location("9.1.0.0") + "/vci/props/generated.properties"));
}

TEST_P(InstallAndUpdateFromServerTest, BackgroundUpdateThenRollover) {
    installBuiltVersionFromTheWeb();
    const int oldConnector = world.connectorPid(built());

    world.makeRelease("9.1.0.0", "9.1.0.0");
    const EndToEndWorld::Run background = world.runInstaller({"-updateinbackground", "true"});
    ASSERT_EQ(background.exitCode, 0) << background.err << world.log();

    // Installed beside the running version and recorded as pending; only the
    // background hook ran in the new installation.
    EXPECT_EQ(world.connectorPid(built()), oldConnector);
    EXPECT_EQ(operations(world.trace("9.1.0.0")), (std::vector<std::string>{"postBackgroundUpdate"}));
    const std::string pending = readFile(world.metadataFile());
    EXPECT_EQ(pending, "{\n    \"Connector_Version\" : \"9.1.0.0\",\n    \"Installer_Location\" : \"" +
                           world.location("9.1.0.0") +
                           "/vci/bin/linux64/vespraconnectorinstaller\",\n    \"Installer_Version\" : \"9.1.0.0\"\n}");

    // A later run of the old installer hands over to the pending copy, which
    // activates it and removes the old version.
    const EndToEndWorld::Run rollover = world.runInstaller({"-mode", "silent"});
    EXPECT_EQ(rollover.exitCode, 66) << rollover.err << world.log();
    // First run, the background hand-over and its new installer, the roll-over and
    // the pending installer it hands over to.
    ASSERT_TRUE(world.waitForFinishedRuns(5)) << world.log();
    EXPECT_NE(world.waitForConnector("9.1.0.0"), 0) << world.log();
    EXPECT_FALSE(EndToEndWorld::exists(world.metadataFile()));
    EXPECT_FALSE(EndToEndWorld::exists(world.location(built()))) << world.log();
    EXPECT_EQ(EndToEndWorld::list(world.installedRoot()), std::vector<std::string>{"v9.1.0.0"});
    EXPECT_TRUE(contains(world.log(), vci::WAITING_FOR_HANDING_OVER_LINE)) << world.log();
    // The old connector was stopped, not left running from its removed folder.
    EXPECT_TRUE(vci::testsupport::processHasEnded(oldConnector));
}

TEST_F(InstallAndUpdateTest, AlreadyInstalledShowsTheNoticeOrSetsUpDriveSync) {
    installBuiltVersionFromTheWeb();

    const EndToEndWorld::Run notice = world.runInstaller({"-mode", "silent", "-triggeredby", "tray"});
    EXPECT_EQ(notice.exitCode, 0) << notice.err;
    EXPECT_EQ(notice.out, "You already have the most recent version of VESPRA Drive Connector installed.\n");

    const std::size_t before = world.trace(built()).size();
    const EndToEndWorld::Run driveSync = world.runInstaller({"-mode", "silent"});
    EXPECT_EQ(driveSync.exitCode, 0) << driveSync.err << world.log();
    const auto trace = world.trace(built());
    ASSERT_EQ(trace.size(), before + 1);
    EXPECT_EQ(trace.back()[0], "startConnector");
    EXPECT_TRUE(contains(world.log(), "Setting up the VESPRA Drive Sync complete"));
}

TEST_F(InstallAndUpdateTest, DownloadOnlyKeepsTheNewestInstallerArchive) {
    world.makeRelease(built(), world.builtInstallerVersion());
    world.startService();
    const std::string downloads = world.path("downloads");
    Poco::File(downloads).createDirectories();
    // An older installer archive from an earlier download.
    world.makeRelease(built(), "1.0.0.0");
    Poco::File(world.path("releases/1.0.0.0/vespraconnectorinstaller.zip")).copyTo(downloads + "/vci-1.0.0.0.zip");
    Poco::File(world.path("releases/1.0.0.0")).remove(true);

    const EndToEndWorld::Run run = world.runInstaller({"-workflow", "downloadonly", "-downloadroot", downloads});
    ASSERT_EQ(run.exitCode, 0) << run.err << world.log();
    EXPECT_TRUE(EndToEndWorld::exists(downloads + "/packages/linux64"));
    EXPECT_TRUE(EndToEndWorld::exists(downloads + "/vespraconnectorinstaller.zip"));
    EXPECT_FALSE(EndToEndWorld::exists(downloads + "/vci-1.0.0.0.zip"));
    EXPECT_FALSE(EndToEndWorld::exists(world.installedRoot()));
}

// Without -downloadroot the downloads go to a folder of their own in the
// temporary directory, which stays when the run's own temporary folder goes.
TEST_F(InstallAndUpdateTest, DownloadOnlyWithoutAFolderKeepsItsDownloadsInAnOwnerOnlyFolder) {
    world.makeRelease(built(), world.builtInstallerVersion());
    world.startService();

    const EndToEndWorld::Run run = world.runInstaller({"-workflow", "downloadonly"});
    ASSERT_EQ(run.exitCode, 0) << run.err << world.log();
    const std::vector<std::string> left = EndToEndWorld::list(world.path("tmp"));
    ASSERT_EQ(left.size(), 1u) << world.log();
    EXPECT_EQ(left[0].rfind(vci::KEPT_DOWNLOADS_FOLDER_PREFIX, 0), 0u) << left[0];
    const std::string downloads = world.path("tmp/" + left[0]);
    EXPECT_EQ(std::filesystem::status(downloads).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
    EXPECT_TRUE(EndToEndWorld::exists(downloads + "/packages/linux64"));
    EXPECT_TRUE(EndToEndWorld::exists(downloads + "/vespraconnectorinstaller.zip"));
    EXPECT_TRUE(contains(world.log(), downloads)) << world.log();
}

// nginx answers range requests: a package download cut midway goes on from the
// byte where it stopped, for the same file by its entity tag.
TEST_F(InstallAndUpdateTest, DownloadCutMidwayResumesThroughNginx) {
    constexpr std::size_t KEPT_BYTES = 200 * 1024;
    world.serveBy(Server::Nginx);
    world.makeRelease(built(), world.builtInstallerVersion());
    world.startService();
    const std::string package = "/releases/" + world.builtInstallerVersion() + "/" + world.programsRun().platform + ".zip";
    // The relay passes its own address on as the host, so every URL of the
    // answer leads through it.
    vci::testsupport::CuttingRelay relay(world.nginx().port(), package + " ", KEPT_BYTES);
    world.setServiceUrl(relay.baseUrl());

    const EndToEndWorld::Run run = world.runInstaller({"-mode", "silent"});
    ASSERT_EQ(run.exitCode, 0) << run.err << world.log();
    EXPECT_NE(world.waitForConnector(built()), 0) << world.log();
    EXPECT_TRUE(relay.hasCut());

    const std::string log = world.log();
    const std::string resuming = "Resuming download at byte ";
    const std::size_t at = log.find(resuming);
    ASSERT_NE(at, std::string::npos) << log;
    const std::string offset = log.substr(at + resuming.size(), log.find_first_not_of("0123456789", at + resuming.size()) -
                                                                    at - resuming.size());
    EXPECT_GT(std::stoul(offset), 0u);
    EXPECT_LT(std::stoul(offset), KEPT_BYTES);
    const std::string requests = world.requestLog();
    EXPECT_EQ(countOf(requests, "GET " + package + " 200 "), 1u) << requests;
    EXPECT_EQ(countOf(requests, "GET " + package + " 206 "), 1u) << requests;
    EXPECT_TRUE(contains(requests, "range=bytes=" + offset + "-\n")) << requests;
}
