#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "HookTaskFixture.h"
#include "SampleConnectorLayout.h"
#include "vci/DownloaderFactory.h"
#include "vci/QfVersion.h"
#include "vci/VciConstants.h"
#include "vci/VciJson.h"
#include "vci/VciUpdateManager.h"
#include "vci/WebServiceClientException.h"
#include "vci/testsupport/Archives.h"
#include "vci/testsupport/Files.h"
#include "vci/testsupport/StandIn.h"

// What the web service offers the fake downloaders of one test, and what the
// tasks asked of them.
struct FakeRelease {
    std::string latestVersion;
    // Copied into the packages folder of the download location, merging with what is there.
    std::string packagesFolder;
    std::string installerArchive;
    // "check", "packages" or "installer": that step fails as an unreachable service does.
    std::string failingStep;
    std::vector<std::string> steps;
    int downloadersMade = 0;
    // The deltas the release data offers, and what downloading one does: it
    // gives the manifest's path after filling the packages folder, or throws.
    std::vector<vci::Downloader::Delta> deltas;
    std::function<std::string(const vci::Downloader::Delta&, const std::string& downloadRoot)> deltaDownload;
};

inline constexpr char SERVICE_FAILURE[] = "Call failed.  Received status code: 503";

// Serves the release from local files: no network, no signatures.
class FakeDownloader : public vci::Downloader {
public:
    FakeDownloader(const std::string& downloadRoot, FakeRelease& release) : Downloader(downloadRoot), release(release) {}

    bool isNewerInstallerAvailable(std::shared_ptr<vci::WebServiceClient>&, const std::string& currentVersion) override {
        step("check", currentVersion);
        return vci::QfVersion(currentVersion) < vci::QfVersion(release.latestVersion);
    }

    void downloadConnectorFiles(std::shared_ptr<vci::WebServiceClient>&) override {
        step("packages", "");
        vci::testsupport::copyReplacing(release.packagesFolder, downloadRoot + "/" + vci::PACKAGES_FOLDER);
    }

    std::vector<Delta> offeredDeltas(std::shared_ptr<vci::WebServiceClient>&) override { return release.deltas; }

    std::string downloadDelta(std::shared_ptr<vci::WebServiceClient>&, const Delta& delta) override {
        step("delta", delta.from);
        return release.deltaDownload(delta, downloadRoot);
    }

    std::string downloadInstaller(std::shared_ptr<vci::WebServiceClient>&, bool useDownloadRoot) override {
        step("installer", useDownloadRoot ? "into the download location" : "beside it");
        const std::filesystem::path folder = useDownloadRoot ? std::filesystem::path(downloadRoot)
                                                             : std::filesystem::path(downloadRoot).parent_path() /
                                                                   (vci::VERSION_FOLDER_PREFIX + release.latestVersion);
        const std::filesystem::path archive = folder / std::filesystem::path(release.installerArchive).filename();
        vci::testsupport::copyReplacing(release.installerArchive, archive);
        return archive.string();
    }

private:
    void step(const std::string& name, const std::string& argument) {
        release.steps.push_back(argument.empty() ? name : name + " " + argument);
        if (release.failingStep == name) throw vci::WebServiceClientException(SERVICE_FAILURE);
    }

    FakeRelease& release;
};

// The tasks of one test download from a FakeRelease of installer 9.1.0.0: the
// packages hold the sample connector (its hooks steered to start nothing) and a
// common marker file, the installer archive an installer program.
class FakeReleaseFixture : public HookTaskFixture {
protected:
    static constexpr char LATEST[] = "9.1.0.0";

    void SetUp() override {
        HookTaskFixture::SetUp();
        const std::string releaseFolder = folder.path() + "/release";
        const std::string packages = releaseFolder + "/" + vci::PACKAGES_FOLDER;
        {
            vci::testsupport::SampleInstallation connector(releaseFolder + "/connector");
            writeFile(releaseFolder + "/common/" + vci::PROPS_FOLDER + "/marker.txt", "common package");
            zip(connector.location(), packages + "/" + vci::platform::PLATFORM_TAG + "/connector.zip");
        }
        zip(releaseFolder + "/common", packages + "/common/common.zip");
        release.installerArchive = makeInstallerArchive(releaseFolder + "/installer", LATEST);
        release.packagesFolder = packages;
        release.latestVersion = LATEST;

        writeFile(steeringFile, "startConnector=0\n");
        steering.emplace(sampleconnector::RESULTS_FILE_VARIABLE, steeringFile);
        previousMaker = vci::DownloaderFactory::replace([this](vci::Properties& properties) {
            ++release.downloadersMade;
            return std::make_unique<FakeDownloader>(properties.getDownloadLocation(), release);
        });
    }
    void TearDown() override {
        vci::DownloaderFactory::replace(previousMaker);
        steering.reset();
        HookTaskFixture::TearDown();
    }

    // The test's arguments with this test's download root.
    void configure(std::vector<std::string> arguments) {
        arguments.insert(arguments.end(), {"-downloadroot", downloadRoot});
        HookTaskFixture::configure(arguments);
    }

    static void writeFile(const std::string& path, const std::string& content) {
        vci::testsupport::writeFile(path, content);
    }
    static bool exists(const std::string& path) { return std::filesystem::exists(path); }

    // Each file's mode is kept, as the release packaging keeps it.
    static void zip(const std::string& folder, const std::string& archive) {
        vci::testsupport::zipFolder(folder, archive);
    }
    // An installer archive of the given installer version, in a folder of its own.
    std::string makeInstallerArchive(const std::string& where, const std::string& version,
                                     const std::string& name = "vespraconnectorinstaller.zip") {
        const std::string tree = where + "/tree";
        vci::testsupport::placeStandIn(tree + "/" + vci::Properties().getInstallerExecutable());
        writeFile(tree + "/props/generated.properties", "installer.version=" + version + "\n");
        zip(tree, where + "/" + name);
        std::filesystem::remove_all(tree);
        return where + "/" + name;
    }

    // This run's connector version, without the "v" of its folder's name.
    std::string version() const { return properties->getConnectorVersionAsString().substr(1); }

    std::string metadataFolder() const { return folder.path() + "/metadata"; }
    void writePendingRecord(const std::string& connectorVersion, const std::string& installerVersion) {
        vci::VciJson record;
        record.setValue(vci::VciUpdateManager::CONNECTOR_VERSION, connectorVersion);
        record.setValue(vci::VciUpdateManager::INSTALLER_VERSION, installerVersion);
        // Only a record naming an installer that can be run counts.
        std::filesystem::create_directories(metadataFolder());
        const std::string installer = metadataFolder() + "/pending-installer" + vci::platform::EXECUTABLE_SUFFIX;
        vci::testsupport::placeStandIn(installer);
        record.setValue(vci::VciUpdateManager::INSTALLER_LOCATION, installer);
        record.serialize(metadataFolder() + "/" + vci::UPDATE_PENDING_FILE);
    }
    // The connector version the pending record names, or "(none)".
    std::string pendingVersion() const {
        if (!exists(metadataFolder() + "/" + vci::UPDATE_PENDING_FILE)) return "(none)";
        return vci::VciUpdateManager(metadataFolder()).getConnectorVersionPendingOnDisk();
    }

    // The hooks called in an installation, by name, in order.
    static std::vector<std::string> hookCalls(const std::string& installation) {
        std::vector<std::string> calls;
        for (const auto& fields : vci::testsupport::SampleInstallation::existing(installation).trace()) {
            calls.push_back(fields.empty() ? "" : fields[0]);
        }
        return calls;
    }

    FakeRelease release;
    std::string downloadRoot = folder.path() + "/downloads";
    std::string steeringFile = folder.path() + "/steering.properties";

private:
    vci::DownloaderFactory::Maker previousMaker;
    std::optional<vci::testsupport::ScopedEnvironmentVariable> steering;
};
