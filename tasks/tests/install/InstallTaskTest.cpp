/*
 * Runs the whole install task against a faked release and checks what it leaves: folders, pending
 * record, hook calls and log. The release's steps and its count of downloaders tell what was
 * fetched, the hook calls tell an ordinary run from a background update, and the pending record
 * tells whether an update still waits to be activated. A new version is built in a staging folder
 * beside its final place, so several tests check that neither a half-built version nor the staging
 * folder remains. Paths come from the properties, so configure comes first in each test.
 */
#include <algorithm>
#include <fstream>
#include <sstream>

#include <Poco/DateTime.h>
#include <Poco/Path.h>
#include <Poco/Zip/Compress.h>

#include "FakeReleaseFixture.h"
#include "vci/Extractor.h"
#include "vci/InstallTasks.h"
#include "vci/VciException.h"

namespace {

using Steps = std::vector<std::string>;

// An archive of one entry of that name, whatever this system makes of it.
void writeArchiveOf(const std::string& archive, const std::string& entryName) {
    std::ofstream out(archive, std::ios::binary);
    // The flag tells Compress that the stream can seek, which holds for a file.
    Poco::Zip::Compress compress(out, true);
    std::istringstream content("payload");
    // The Unix style makes the slashes in the name separate folders on every system.
    compress.addFile(content, Poco::DateTime(), Poco::Path(entryName, Poco::Path::PATH_UNIX));
    // Closing writes the archive's central directory, without which it could not be read as a zip
    // file.
    compress.close();
}

// Longer than any path the system takes (4096 bytes on Linux), made of names of
// the longest length one may have.
std::string pastThePathLimit() {
    std::string name;
    // Sixteen names of 255 letters, each with its slash, make 16 * 256 = 4096 characters before
    // deep.txt is added, so the path is too long wherever it is unpacked.
    for (char c = 'a'; c < 'a' + 16; ++c) name += std::string(255, c) + "/";
    return name + "deep.txt";
}

class InstallTaskTest : public FakeReleaseFixture {
protected:
    std::string installerVersion() const { return properties->getInstallerVersion(); }
    std::string packagesFolder() const { return properties->getPackagesRootForDownload(); }
    std::string stagingFolder() const {
        return properties->getInstallLocation("." + properties->getConnectorVersionAsString() + ".staging");
    }
    // The downloaded release is in place: the connector, the common package and the installer files.
    void expectInstalledAt(const std::string& location) const {
        EXPECT_TRUE(exists(location + "/bin"));
        EXPECT_TRUE(exists(location + "/" + vci::PROPS_FOLDER + "/marker.txt"));
        EXPECT_TRUE(exists(location + "/" + vci::INSTALLER_FOLDER + "/" + properties->getInstallerExecutable()));
    }
};

TEST_F(InstallTaskTest, InstallsTheDownloadedReleaseAndReplacesThePreviousOne) {
    configure({});
    // A pending record of an older installer does not stop this one.
    writePendingRecord("1.7.0.10", "1.7.0.10");
    const std::string previous = properties->getInstallLocation("v1.7.0.10");
    installAt(previous);
    // The installer's properties file makes the folder a complete version, so the run treats it as
    // an installation to replace.
    writeFile(previous + "/" + vci::INSTALLER_FOLDER + "/" + properties->getPropertiesFile(), "connector.version=1.7.0.10\n");
    vci::VciUpdateManager manager(metadataFolder());

    vci::install(*properties, manager);

    const std::string location = properties->getInstallLocation();
    expectInstalledAt(location);
    EXPECT_EQ(release.steps, (Steps{"packages", "installer beside it"}));
    // Packages the run downloaded itself are deleted after use, while those from a given source
    // stay.
    EXPECT_FALSE(exists(packagesFolder()));
    EXPECT_FALSE(exists(previous));
    EXPECT_EQ(pendingVersion(), "(none)");
    // The calls are read from the new location: the new version's hooks also do the stopping and
    // the pre-uninstall for the version being replaced.
    EXPECT_EQ(hookCalls(location), (Steps{"stopConnector", "preUninstall", "postInstall", "startConnector"}));
}

TEST_F(InstallTaskTest, GivenSourceIsInstalledWithoutDownloadingAndLeftInPlace) {
    const std::string source = folder.path() + "/source";
    const std::string sourcePackages = source + "/" + vci::PACKAGES_FOLDER;
    std::filesystem::create_directories(source);
    std::filesystem::copy(release.packagesFolder, sourcePackages, std::filesystem::copy_options::recursive);
    // Nothing will be downloaded, so the source has to hold an installer archive as well as the
    // packages.
    makeInstallerArchive(source, "9.1.0.0", "vci-9.1.0.0.zip");
    configure({"-source", source});
    vci::VciUpdateManager manager(metadataFolder());

    vci::install(*properties, manager);

    expectInstalledAt(properties->getInstallLocation());
    // This asks for more than an empty list of steps: not even a downloader may be created.
    EXPECT_EQ(release.downloadersMade, 0);
    EXPECT_TRUE(exists(sourcePackages + "/common/common.zip"));
}

TEST_F(InstallTaskTest, PendingUpdateIsActivatedWithoutDownloading) {
    configure({});
    auto& pending = installAt(properties->getInstallLocation());
    // The record names this version and this installer, unlike the older installer's record in the
    // first test, so the run activates what is already unpacked.
    writePendingRecord(version(), installerVersion());
    vci::VciUpdateManager manager(metadataFolder());

    vci::install(*properties, manager);

    EXPECT_EQ(release.downloadersMade, 0);
    EXPECT_EQ(hookCalls(pending.location()), (Steps{"stopConnector", "preUninstall", "postInstall", "startConnector"}));
    EXPECT_EQ(pendingVersion(), "(none)");
}

TEST_F(InstallTaskTest, FailedDownloadStopsTheInstallWithTheServiceError) {
    // The failing step is recorded before it fails, so it ends each list. The second row gets past
    // the packages and breaks off while the installer's own files are being fetched.
    const struct {
        const char* failingStep;
        Steps steps;
        std::vector<std::string> logged;
    } cases[] = {
        {"packages", {"packages"}, {"Download started"}},
        {"installer", {"packages", "installer beside it"}, {"Installing the vci files", "Installing vci failed"}},
    };
    for (const auto& c : cases) {
        configure({"-updateinbackground", "true"});
        release.failingStep = c.failingStep;
        // The release lives on through both rounds, so the steps of the first would otherwise be
        // counted in the second.
        release.steps.clear();
        vci::VciUpdateManager manager(metadataFolder());

        EXPECT_THROW(vci::install(*properties, manager), vci::WebServiceClientException) << c.failingStep;
        EXPECT_EQ(release.steps, c.steps);
        EXPECT_EQ(pendingVersion(), "(none)") << c.failingStep;
        expectLogged(c.logged);
    }
    expectNotLogged("Saving vci metadata");
}

// A failed background update leaves its version pending but unmarked as
// installed, so the retry installs that same version again.
TEST_F(InstallTaskTest, BackgroundUpdateReplacesThePriorPendingVersionButKeepsARetriedOne) {
    for (const bool retry : {false, true}) {
        configure({"-updateinbackground", "true"});
        const std::string priorVersion = retry ? version() : "1.9.5.0";
        const std::string prior = properties->getInstallLocation(vci::VERSION_FOLDER_PREFIX + priorVersion);
        // Writing this file also creates the folder, and its absence later proves that the old
        // content was replaced and not merged into.
        writeFile(prior + "/left-by-the-earlier-attempt.txt", "");
        writePendingRecord(priorVersion, "1.9.5.0");
        vci::VciUpdateManager manager(metadataFolder());

        vci::install(*properties, manager);

        const std::string location = properties->getInstallLocation();
        expectInstalledAt(location);
        // On a retry the folder exists because the new installation took its place.
        EXPECT_EQ(exists(prior), retry) << "retry " << retry;
        EXPECT_FALSE(exists(location + "/left-by-the-earlier-attempt.txt"));
        EXPECT_EQ(pendingVersion(), version());
        // A background update leaves the running connector alone: the stop and start hooks are
        // called only when the pending version is activated.
        EXPECT_EQ(hookCalls(location), Steps{"postBackgroundUpdate"});
        // The second round installs to this same location and has to find it empty.
        std::filesystem::remove_all(location);
    }
}

TEST_F(InstallTaskTest, FailedPostBackgroundUpdateHookGivesItsCodeAndKeepsTheRecord) {
    configure({"-updateinbackground", "true"});
    // The connector does not exist until the run unpacks it, so the code is set through the
    // steering file beforehand and not on an installation.
    writeFile(steeringFile, "postBackgroundUpdate=7\n");
    vci::VciUpdateManager manager(metadataFolder());
    try {
        vci::install(*properties, manager);
        // Unlike FAIL, this does not leave the test, so the record is still checked below.
        ADD_FAILURE() << "no failure";
    } catch (const vci::VciException& error) {
        EXPECT_EQ(error.getCode(), 7);
    }
    // The version stays recorded as pending although its hook failed.
    EXPECT_EQ(pendingVersion(), version());
}

// What interrupted runs leave in the subroot is no installation and gives way:
// staging and retired folders, and version folders without the installer's files.
TEST_F(InstallTaskTest, LeftoversOfInterruptedRunsGiveWayToTheNewInstallation) {
    configure({});
    const std::string subroot = std::filesystem::path(properties->getInstallLocation()).parent_path().string();
    const std::string complete = properties->getInstallLocation("v1.7.0.10");
    writeFile(complete + "/" + vci::INSTALLER_FOLDER + "/" + properties->getPropertiesFile(), "connector.version=1.7.0.10\n");
    const std::vector<std::string> leftovers = {
        subroot + "/.v" + version() + ".staging/half.txt",
        subroot + "/.v1.6.0.0.retired/half.txt",
        subroot + "/v1.5.0.0/" + vci::PROPS_FOLDER + "/" + vci::PROPERTIES_FILE,  // connector files only
        properties->getInstallLocation() + "/" + vci::PROPS_FOLDER + "/stale.txt",  // this version, incomplete
    };
    // All four files get the same text. For the third it looks like a properties file naming a
    // version, but it lies in the connector's folder and not the installer's, so the version does
    // not count as installed.
    for (const auto& file : leftovers) writeFile(file, "connector.version=1.5.0.0\n");
    // The name starts like a version folder but no version follows, so the clean-up has to leave
    // it alone.
    writeFile(subroot + "/vnotes/kept.txt", "");
    vci::VciUpdateManager manager(metadataFolder());

    vci::install(*properties, manager);

    expectInstalledAt(properties->getInstallLocation());
    EXPECT_FALSE(exists(properties->getInstallLocation() + "/" + vci::PROPS_FOLDER + "/stale.txt"));
    std::vector<std::string> names;
    // Comparing the complete listing also catches folders nobody thought to check for. It is
    // sorted because the iterator gives no fixed order.
    for (const auto& entry : std::filesystem::directory_iterator(subroot)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (Steps{"v" + version(), "vnotes"}));
    expectLogged({"Removing a folder left by an interrupted installation"});
    expectLogged({"Setting aside an incomplete installation folder"});
}

// Until everything is unpacked nothing appears under the version's own name,
// so a failed or killed run never leaves a version that counts as installed; a
// run that fails also takes its staging folder with it, giving the room back.
TEST_F(InstallTaskTest, AnInstallationThatFailsHalfWayLeavesNoVersionFolder) {
    for (const bool background : {false, true}) {
        // The vector type is spelled out on both sides because a conditional expression cannot
        // choose between bare brace lists.
        configure(background ? std::vector<std::string>{"-updateinbackground", "true"} : std::vector<std::string>{});
        // The installer is fetched after the packages, so the run breaks off with part of its work
        // done.
        release.failingStep = "installer";
        vci::VciUpdateManager manager(metadataFolder());

        EXPECT_THROW(vci::install(*properties, manager), vci::WebServiceClientException);

        EXPECT_FALSE(exists(properties->getInstallLocation())) << background;
        EXPECT_FALSE(exists(stagingFolder())) << background;
        EXPECT_EQ(pendingVersion(), "(none)");
    }
}

// Entries this system cannot store, or whose paths outgrow what it reaches by
// full path: the run fails (or installs them), takes its staging folder with
// it, and the same version installs from plain archives after it.
TEST_F(InstallTaskTest, AnArchiveThatCannotBeUnpackedLeavesNothingInTheWayOfTheNextRun) {
    const std::string source = folder.path() + "/source";
    const std::string packages = source + "/" + vci::PACKAGES_FOLDER;
    std::filesystem::create_directories(source);
    std::filesystem::copy(release.packagesFolder, packages, std::filesystem::copy_options::recursive);
    makeInstallerArchive(source, LATEST, "vci-9.1.0.0.zip");
    const std::string extra = packages + "/common/extra.zip";
    std::string pastWindowsLimit;
    // Three names of 100 letters with their slashes make 303 characters, past the classic Windows
    // limit of 260, though each name alone is allowed.
    for (char c = 'a'; c < 'a' + 3; ++c) pastWindowsLimit += std::string(100, c) + "/";
    // Windows drops spaces and dots at the end of a name and reserves com2 for a device, while
    // Linux takes these as ordinary names. The last entry is too long for both.
    const std::string names[] = {"a/.. /.. /evil.txt", "bin/com2.dat", "x.", pastWindowsLimit + "long.txt",
                                 pastThePathLimit()};
    for (const std::string& name : names) {
        // The longest name has over 4000 characters, so messages show only its beginning.
        const std::string shown = name.substr(0, 40);
        writeArchiveOf(extra, name);
        configure({"-source", source});
        vci::VciUpdateManager manager(metadataFolder());
        // Whether the run fails depends on the system and the name, so both outcomes are accepted
        // and only what is left on disk is checked.
        try {
            vci::install(*properties, manager);
        } catch (const std::exception&) {
        }
        const std::string subroot = std::filesystem::path(properties->getInstallLocation()).parent_path().string();
        EXPECT_FALSE(exists(stagingFolder())) << shown;
        // If the parts with a trailing space were taken as parent folders, a/../../evil.txt would
        // climb out of the staging folder and land here.
        EXPECT_FALSE(exists(subroot + "/evil.txt")) << shown;

        // With the extra archive gone the source is plain again, and the same version has to
        // install over whatever the first attempt left.
        std::filesystem::remove(extra);
        EXPECT_NO_THROW(vci::install(*properties, manager)) << shown;
        expectInstalledAt(properties->getInstallLocation());
    }
}

// As earlier builds left one behind after such an archive.
TEST_F(InstallTaskTest, AStagingFolderDeeperThanAnyPathGivesWayToTheNextRun) {
    configure({});
    const std::string archive = folder.path() + "/deep.zip";
    writeArchiveOf(archive, pastThePathLimit());
    try {
        // The extractor is called directly because the install task would remove its staging
        // folder after the failure, and this test needs it to stay.
        vci::Extractor().unzipFile(archive, stagingFolder());
    } catch (const std::exception&) {
    }
    // Without a leftover folder the run below would prove nothing, so the test stops here.
    ASSERT_TRUE(exists(stagingFolder()));
    vci::VciUpdateManager manager(metadataFolder());

    vci::install(*properties, manager);

    expectInstalledAt(properties->getInstallLocation());
    EXPECT_FALSE(exists(stagingFolder()));
}

}  // namespace
