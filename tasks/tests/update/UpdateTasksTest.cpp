#include <Poco/Process.h>

#include "FakeReleaseFixture.h"
#include "vci/UpdateTasks.h"

namespace {

using Steps = std::vector<std::string>;

class UpdateTasksTest : public FakeReleaseFixture {};

TEST_F(UpdateTasksTest, ServiceIsAskedOnlyWithoutPendingUpdateOrGivenArchives) {
    const std::string installerVersion = vci::Properties().getInstallerVersion();
    const struct {
        const char* what;
        std::string pendingInstaller;
        std::vector<std::string> arguments;
        std::string latest;
        bool expected;
        Steps steps;
    } cases[] = {
        {"newer release", "", {}, LATEST, true, {"check " + installerVersion}},
        {"same release", "", {}, installerVersion, false, {"check " + installerVersion}},
        {"pending update of this installer", installerVersion, {}, LATEST, false, {}},
        {"pending update of an older installer", "1.0.0.0", {}, LATEST, true, {"check " + installerVersion}},
        {"archives given", "", {"-archives", folder.path() + "/archives"}, LATEST, false, {}},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(metadataFolder());
        if (!c.pendingInstaller.empty()) writePendingRecord("1.8.0.0", c.pendingInstaller);
        release.latestVersion = c.latest;
        release.steps.clear();
        configure(c.arguments);
        vci::VciUpdateManager manager(metadataFolder());

        EXPECT_EQ(vci::shouldGrabUpdateFromWeb(*properties, manager), c.expected) << c.what;
        EXPECT_EQ(release.steps, c.steps) << c.what;
    }
}

TEST_F(UpdateTasksTest, FailedCheckPassesTheServiceErrorOn) {
    release.failingStep = "check";
    configure({});
    vci::VciUpdateManager manager(metadataFolder());
    EXPECT_THROW(vci::shouldGrabUpdateFromWeb(*properties, manager), vci::WebServiceClientException);
    expectLogged({"Checking for a new installer version", "Checking failed"});
    expectNotLogged("Checking complete");
}

TEST_F(UpdateTasksTest, HandOverUnpacksTheNewInstallerBesideItsArchiveIntoAnEmptiedFolder) {
    configure({});
    const std::string unpackFolder = downloadRoot + "/" + vci::VERSION_FOLDER_PREFIX + LATEST + "/_tempinstaller_" + vci::platform::PLATFORM_TAG;
    writeFile(unpackFolder + "/leftover.txt", "from an earlier hand-over");

    const std::string program = vci::grabInstallerFromWeb(*properties);

    EXPECT_EQ(std::filesystem::path(program).lexically_normal(),
              std::filesystem::path(unpackFolder + "/" + properties->getInstallerExecutable()).lexically_normal());
    // Unpacked as a program that runs, as the hand-over starts it.
    EXPECT_EQ(Poco::Process::launch(program, {}).wait(), 0);
    EXPECT_FALSE(exists(unpackFolder + "/leftover.txt"));
    EXPECT_EQ(release.steps, Steps{"installer beside it"});
    expectLogged({"Downloading a new installer", "Download complete"});
}

TEST_F(UpdateTasksTest, FailedHandOverDownloadOrArchiveWithoutProgramIsLoggedAndPassedOn) {
    configure({});
    release.failingStep = "installer";
    EXPECT_THROW(vci::grabInstallerFromWeb(*properties), vci::WebServiceClientException);

    release.failingStep.clear();
    release.installerArchive = folder.path() + "/empty.zip";
    zip(folder.path() + "/release/common", release.installerArchive);
    try {
        vci::grabInstallerFromWeb(*properties);
        ADD_FAILURE() << "an archive without the installer program was handed over";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find(properties->getInstallerExecutable()), std::string::npos);
    }
    expectLogged({"Downloading a new installer", "Download failed", "Downloading a new installer", "Download failed"});
    expectNotLogged("Download complete");
}

}  // namespace
