#include <Poco/File.h>
#include <Poco/Path.h>

#include "install/InstallSteps.h"
#include "vci/DownloaderFactory.h"
#include "vci/FolderRemoval.h"
#include "vci/InstallTasks.h"
#include "vci/VciConstants.h"
#include "vci/VciLog.h"
#include "vci/PlatformProfile.h"
#include "vci/RunSession.h"
#include "vci/VciUtils.h"

namespace vci {

namespace {

constexpr const char* DELETING_PACKAGES = "Deleting the downloaded packages at ";
constexpr const char* DELETING_PACKAGES_FAILED = "Failed to Delete download area: ";
constexpr const char* DOWNLOAD_STARTED = "Download started";
constexpr const char* LOCATING_INSTALLERS = "Locating previous installers";
constexpr const char* LOCATING_INSTALLERS_FAILED = "Failed to locate previous installers: ";
constexpr const char* DELETING_INSTALLER = "Deleting the existing connector installer for version ";
constexpr const char* DOWNLOADS_KEPT = "The downloads are kept";

}  // namespace

void download(Properties& properties) {
    installsteps::fetchPackages(properties.getPackagesRootForDownload(), properties);
    installsteps::fetchInstallerArchive(properties, true);
    installsteps::deleteOldInstallerArchives(properties.getDownloadLocation(), properties);
    // Where they are is worth a line: without -downloadroot the folder has a
    // random name.
    VciLog::writeToLog(std::string(DOWNLOADS_KEPT) + LOCATION_SEPARATOR + properties.getDownloadLocation());
}

namespace installsteps {

void fetchPackages(const std::string& packagesFolder, Properties& properties) {
    if (!properties.isDownloadOnlyWorkflow()) {
        try {
            if (Poco::File(packagesFolder).exists()) {
                VciLog::writeToLog(DELETING_PACKAGES + packagesFolder);
                FolderRemoval::removeIfPresent(packagesFolder);
            }
        } catch (const std::exception& error) {
            VciLog::writeToLog(DELETING_PACKAGES_FAILED + std::string(error.what()));
        }
    }
    VciLog::writeToLog(DOWNLOAD_STARTED);
    std::shared_ptr<WebServiceClient> client = RunSession::client();
    DownloaderFactory::make(properties)->downloadConnectorFiles(client);
    VciLog::writeToLog(DOWNLOAD_COMPLETE);
}

std::string handOverUnpackFolderName() { return std::string("_tempinstaller_") + platform::PLATFORM_TAG; }

// An installer unpacked by a hand-over runs from the unpack folder, which lies
// beside the archive (and signature) the previous installer verified.
std::string handedOverArchiveFolder() {
    Poco::Path root(VciUtils::getRootOfExecution());
    root.makeDirectory();
    if (root.depth() == 0 || root.directory(root.depth() - 1) != handOverUnpackFolderName()) return {};
    std::string folder = root.parent().toString();
    if (folder.size() > 1 && folder.back() == Poco::Path::separator()) folder.pop_back();
    return folder;
}

std::string fetchInstallerArchive(Properties& properties, bool intoDownloadLocation) {
    std::shared_ptr<WebServiceClient> client = RunSession::client();
    std::unique_ptr<Downloader> downloader = DownloaderFactory::make(properties);
    // The download-only workflow leaves its archive where the user asked for it.
    if (!intoDownloadLocation) downloader->offerHandedOverArchives(handedOverArchiveFolder());
    return downloader->downloadInstaller(client, intoDownloadLocation);
}

void deleteOldInstallerArchives(const std::string& downloadLocation, Properties& properties) {
    for (const auto& [version, path] : locatePreviousInstallers(downloadLocation, properties)) {
        try {
            VciLog::writeToLog(DELETING_INSTALLER + version.getVersion() + LOCATION_SEPARATOR + path);
            Poco::File(path).remove();
        } catch (const std::exception& error) {
            VciLog::writeToLog(DELETION_ERROR + version.getVersion() + ": " + error.what());
        }
    }
}

std::map<QfVersion, std::string> locatePreviousInstallers(const std::string& downloadLocation, Properties& properties) {
    std::map<QfVersion, std::string> installers;
    try {
        VciLog::writeToLog(LOCATING_INSTALLERS);
        installers = properties.searchInstallerZips(downloadLocation);
        if (!installers.empty()) installers.erase(std::prev(installers.end()));
    } catch (const std::exception& error) {
        VciLog::writeToLog(LOCATING_INSTALLERS_FAILED + std::string(error.what()));
    }
    return installers;
}

}  // namespace installsteps
}  // namespace vci
