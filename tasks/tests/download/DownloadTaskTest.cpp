/*
 * Runs the download-only task against a faked release and checks which steps it asked for, which
 * files it left and what it logged. The release records each step it serves and can be told to
 * fail at one, so a test compares that record with the state of the download location.
 */
#include "FakeReleaseFixture.h"
#include "vci/InstallTasks.h"

namespace {

class DownloadTaskTest : public FakeReleaseFixture {};

TEST_F(DownloadTaskTest, KeepsEarlierPackagesAndOnlyTheNewestInstallerArchive) {
    configure({"-workflow", "downloadonly"});
    const std::string packages = properties->getPackagesRootForDownload();
    writeFile(packages + "/earlier.txt", "kept");
    // The two archives follow different naming styles, and both have to be recognised as
    // installers. The notes.zip below shows that the ending alone does not get a file deleted.
    const std::string older = makeInstallerArchive(downloadRoot, "1.0.0.0", "vci-1.0.0.0.zip");
    const std::string legacy = makeInstallerArchive(downloadRoot, "1.7.0.0", "vespraconnectorinstaller-1.7.zip");
    writeFile(downloadRoot + "/notes.zip", "not an installer");

    vci::download(*properties);

    EXPECT_EQ(release.steps, (std::vector<std::string>{"packages", "installer into the download location"}));
    EXPECT_TRUE(exists(packages + "/earlier.txt"));
    EXPECT_TRUE(exists(packages + "/common/common.zip"));
    EXPECT_TRUE(exists(downloadRoot + "/vespraconnectorinstaller.zip"));
    EXPECT_FALSE(exists(older));
    EXPECT_FALSE(exists(legacy));
    EXPECT_TRUE(exists(downloadRoot + "/notes.zip"));
    expectNotLogged("Deleting the downloaded packages");
}

TEST_F(DownloadTaskTest, FailedPackageDownloadEndsTheTaskBeforeTheInstaller) {
    configure({"-workflow", "downloadonly"});
    release.failingStep = "packages";
    EXPECT_THROW(vci::download(*properties), vci::WebServiceClientException);
    // The failing step is itself recorded, so a single entry proves that the installer was not
    // asked for afterwards.
    EXPECT_EQ(release.steps, std::vector<std::string>{"packages"});
    expectNotLogged("Download complete");
}

}  // namespace
