#include "vci/UpdateTasks.h"

#include <stdexcept>

#include <Poco/File.h>
#include <Poco/Path.h>

#include "vci/DownloaderFactory.h"
#include "vci/Extractor.h"
#include "install/InstallSteps.h"
#include "vci/FolderRemoval.h"
#include "vci/PlatformProfile.h"
#include "vci/RunSession.h"
#include "vci/VciLog.h"
#include "vci/constants/LogTexts.h"

namespace vci {

namespace {

constexpr const char* CHECKING = "Checking for a new installer version";
constexpr const char* CHECKING_COMPLETE = "Checking complete";
constexpr const char* CHECKING_FAILED = "Checking failed";
constexpr const char* DOWNLOADING = "Downloading a new installer";
constexpr const char* DOWNLOAD_FAILED = "Download failed";
constexpr const char* NO_INSTALLER_IN_ARCHIVE = "The downloaded installer archive holds no installer program: ";

bool checkForNewerInstaller(Properties& properties) {
    try {
        VciLog::writeToLog(CHECKING);
        std::unique_ptr<Downloader> downloader = DownloaderFactory::make(properties);
        std::shared_ptr<WebServiceClient> client = RunSession::client();
        const bool newer = downloader->isNewerInstallerAvailable(client, properties.getInstallerVersion());
        VciLog::writeToLog(CHECKING_COMPLETE);
        return newer;
    } catch (const std::exception&) {
        VciLog::writeToLog(CHECKING_FAILED);
        throw;
    }
}

}  // namespace

bool shouldShowUI(Properties& properties, VciUpdateManager& manager) {
    return properties.isModeInteractive() && !manager.shouldRolloverConnector(properties);
}

bool shouldGrabUpdateFromWeb(Properties& properties, VciUpdateManager& manager) {
    if (manager.shouldRolloverConnector(properties)) return false;
    if (!properties.getArchivesRoot().empty()) return false;
    return checkForNewerInstaller(properties);
}

std::string grabInstallerFromWeb(Properties& properties) {
    try {
        VciLog::writeToLog(DOWNLOADING);
        std::unique_ptr<Downloader> downloader = DownloaderFactory::make(properties);
        std::shared_ptr<WebServiceClient> client = RunSession::client();
        const std::string archive = downloader->downloadInstaller(client, false);

        Poco::Path unpackFolder(archive);
        unpackFolder.setFileName("");
        unpackFolder.pushDirectory(installsteps::handOverUnpackFolderName());
        FolderRemoval::removeIfPresent(unpackFolder.toString());
        Poco::File(unpackFolder).createDirectories();
        Extractor().unzipFile(archive, unpackFolder.toString());

        Poco::Path program(unpackFolder);
        program.setFileName(properties.getInstallerExecutable());
        // Handing over to a program that is not there could only fail later, and
        // less clearly.
        Poco::File programFile(program);
        if (!programFile.exists() || !programFile.isFile() || !programFile.canExecute()) {
            throw std::runtime_error(NO_INSTALLER_IN_ARCHIVE + program.toString());
        }
        VciLog::writeToLog(DOWNLOAD_COMPLETE);
        return program.toString();
    } catch (const std::exception&) {
        VciLog::writeToLog(DOWNLOAD_FAILED);
        throw;
    }
}

}  // namespace vci
