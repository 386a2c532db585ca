#include <future>
#include <initializer_list>
#include <stdexcept>
#include <vector>

#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Path.h>

#include "install/InstallSteps.h"
#include "vci/Cleaner.h"
#include "vci/DiskSync.h"
#include "vci/Extractor.h"
#include "vci/FilesInUse.h"
#include "vci/FolderRemoval.h"
#include "vci/HookTasks.h"
#include "vci/InstallationLayout.h"
#include "vci/InstallTasks.h"
#include "vci/VciConstants.h"
#include "vci/VciException.h"
#include "vci/VciLog.h"
#include "vci/VciUtils.h"

namespace vci {

namespace {

constexpr const char* INSTALLING_VCI = "Installing the vci files";
constexpr const char* INSTALLING_VCI_COMPLETE = "Installing vci complete";
constexpr const char* INSTALLING_VCI_FAILED = "Installing vci failed";
constexpr const char* SAVING_METADATA = "Saving vci metadata to the disk";
constexpr const char* SAVING_METADATA_COMPLETE = "Saving vci metadata complete";
constexpr const char* SAVING_METADATA_FAILED = "Saving vci metadata failed";
constexpr const char* UPDATE_READY_PREFIX = "Connector version ";
constexpr const char* UPDATE_READY_SUFFIX = " update installed and ready; will take effect upon connector restart";
constexpr const char* DELETING_PRIOR_PENDING = "Deleting the prior pending connector installation directory for version ";
constexpr const char* POST_BACKGROUND_UPDATE_FAILED =
    "Received a non-zero response code running post-background-update hook";
constexpr const char* START_FAILED = "Received a non-zero response code starting the connector";
constexpr const char* INSTALLATION_COMPLETED = "Completed installation for the connector version ";
constexpr const char* DELETING_METADATA = "Deleting vci metadata from the disk";
constexpr const char* DELETING_METADATA_COMPLETE = "Deleting vci metadata complete";
constexpr const char* DELETING_METADATA_ERROR = "ERROR occurred while deleting vci metadata: ";
constexpr const char* LOCATING_INSTALLATIONS = "Locating previous installations";
constexpr const char* LOCATING_INSTALLATIONS_FAILED = "Failed to locate previous installs: ";
constexpr const char* DIRECTORY_EXISTS = "Install directory already exists. Make sure it is clean before we start.";
constexpr const char* EXTRACTION_STARTED = "Extraction started";
constexpr const char* EXTRACTION_COMPLETE = "Extraction complete";
constexpr const char* DELETING_INSTALLATION = "Deleting the existing connector installation directory for version ";
constexpr const char* NOT_AN_ARCHIVE = "Not an installer archive: ";

bool isRealFolder(const std::string& path) {
    Poco::File folder(path);
    return folder.exists() && !folder.isLink() && folder.isDirectory();
}

bool isVersionFolderName(const std::string& name) {
    const std::string prefix = VERSION_FOLDER_PREFIX;
    return name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
           name.find_first_not_of("0123456789.", prefix.size()) == std::string::npos;
}

std::string retiredLocation(const std::string& location, Properties& properties) {
    const InstallationLayout layout(properties.getInstallRoot(), properties.getInstallationSubroot());
    return layout.versionFolder(InstallationLayout::retiredFolderName(Poco::Path(location).getFileName()));
}

void removeFolder(const std::string& path) {
    FilesInUse::retry([&path] { FolderRemoval::removeIfPresent(path); });
}

void renameWhenFree(const std::string& from, const std::string& to) {
    FilesInUse::retry([&from, &to] { DiskSync::rename(from, to); });
}

// Says which file another program kept, so that whoever reads the log knows
// what to close; the folder stands in where the file cannot be told.
void logFileInUse(const std::exception& error, std::initializer_list<std::string> folders) {
    if (!FilesInUse::isInUse(error)) return;
    for (const std::string& folder : folders) {
        const std::string held = FilesInUse::heldFileIn(folder);
        if (!held.empty()) {
            VciLog::writeToLog(FILE_IN_USE + held);
            return;
        }
    }
    VciLog::writeToLog(FILE_IN_USE + *folders.begin());
}

void removeQuietly(const std::string& path) {
    try {
        removeFolder(path);
    } catch (const std::exception& error) {
        // Left for the next run, which removes what interrupted runs leave.
        VciLog::writeToLog(DELETION_ERROR + Poco::Path(path).getFileName() + ": " + error.what());
        logFileInUse(error, {path});
    }
}

bool folderExists(const std::string& path) {
    Poco::File folder(path);
    return folder.exists() && folder.isDirectory();
}

// The version is unpacked under a staging name and renamed into place only once
// all of it is on disk: a run killed half-way leaves no folder that counts as
// installed, and the connector of an earlier version keeps working meanwhile.
// Leaves the version complete and on disk under the staging name.
void installConnectorFiles(Properties& properties) {
    installsteps::removeLeftovers(properties);
    const std::string staging = installsteps::stagingLocation(properties);

    std::string archivesFolder = properties.getArchivesRoot();
    bool downloaded = false;
    bool byDelta = false;
    if (archivesFolder.empty()) {
        archivesFolder = properties.getPackagesRootForDownload();
        byDelta = installsteps::installByDelta(archivesFolder, staging, properties);
        if (!byDelta) installsteps::fetchPackages(archivesFolder, properties);
        downloaded = true;
    }
    // A run that fails half way (the disk full, most often) gives back the room
    // it took at once instead of leaving it taken until the next run.
    try {
        if (!byDelta) installsteps::extractArchives(archivesFolder, staging, properties);
        if (downloaded) removeFolder(archivesFolder);

        // The connector's files go to the disk while the installer files are
        // fetched and unpacked; the downloaded packages are gone by then, so
        // they are never written out.
        const std::future<void> connectorOnDisk = DiskSync::startTreeSync(staging);
        try {
            VciLog::writeToLog(INSTALLING_VCI);
            std::string installerArchive = properties.getInstallerZipLocation();
            if (installerArchive.empty()) installerArchive = installsteps::fetchInstallerArchive(properties, false);
            installsteps::installInstallerFiles(installerArchive, staging);
            VciLog::writeToLog(INSTALLING_VCI_COMPLETE);
        } catch (const std::exception&) {
            VciLog::writeToLog(INSTALLING_VCI_FAILED);
            throw;
        }
        connectorOnDisk.wait();
        DiskSync::syncTree(staging);
    } catch (...) {
        removeQuietly(staging);
        throw;
    }
}

// The record is written before the version is renamed into place: a run killed
// in between leaves a record naming an installer that is not there, which the
// next run sets aside, instead of a complete version that no record names and
// that every later run would take for installed and never activate.
void recordBackgroundUpdate(Properties& properties, VciUpdateManager& manager, bool unpacked) {
    const std::string priorVersion = manager.getConnectorVersionPendingOnDisk();
    const std::string priorDirectory =
        properties.getInstallLocation(InstallationLayout::versionFolderName(priorVersion));

    try {
        VciLog::writeToLog(SAVING_METADATA);
        manager.saveMetadata(properties);
        VciLog::writeToLog(SAVING_METADATA_COMPLETE);
    } catch (const std::exception&) {
        VciLog::writeToLog(SAVING_METADATA_FAILED);
        throw;
    }
    if (unpacked) installsteps::moveIntoPlace(installsteps::stagingLocation(properties), properties);
    // Unlike the other location lines, this one has always had a blank before the location.
    VciLog::writeToLog(UPDATE_READY_PREFIX + properties.getConnectorVersionAsString() + UPDATE_READY_SUFFIX +
                       LOCATION_SEPARATOR + " " + properties.getInstallLocation());

    // A pending version of the same number is the one just installed, not a prior one.
    if (!priorDirectory.empty() && folderExists(priorDirectory) && priorDirectory != properties.getInstallLocation()) {
        VciLog::writeToLog(DELETING_PRIOR_PENDING + priorVersion + LOCATION_SEPARATOR + priorDirectory);
        installsteps::removeInstallation(priorVersion, priorDirectory, properties);
    }

    const int result = callPostBackgroundUpdate(acquireHooks(properties), properties);
    if (result != 0) throw VciException(POST_BACKGROUND_UPDATE_FAILED, result);
}

void activateInstallation(const installsteps::Installations& previous, Properties& properties,
                          VciUpdateManager& manager) {
    const InstallerHooksPtr hooks = acquireHooks(properties);
    const int stopResult = callStopConnector(hooks, properties);
    if (stopResult != 0) throw VciException(CONNECTOR_STOP_FAILED, stopResult);

    callPreUninstallPrevious(previous, hooks, properties);
    callPostInstall(hooks, properties);
    VciLog::writeToLog(INSTALLATION_COMPLETED + properties.getConnectorVersionAsString() + LOCATION_SEPARATOR +
                       properties.getInstallLocation());

    const int startResult = callStartConnector(hooks, properties);
    if (startResult != 0) {
        // The start hook's code for "refused to start"; on a machine without an
        // earlier installation there is nothing to go back to.
        const bool firstInstallation = startResult == ExitCodes::FIRST_INSTALL_NOT_STARTED && previous.empty();
        if (!firstInstallation && !properties.getOldConnectorVersionAsString().empty()) {
            callPreUninstallCurrent(hooks, properties);
            callPostInstallOld(hooks, properties);
        }
        throw VciException(START_FAILED, firstInstallation ? ExitCodes::FIRST_INSTALL_NOT_STARTED
                                                            : ExitCodes::CONNECTOR_NOT_STARTED);
    }

    try {
        VciLog::writeToLog(DELETING_METADATA);
        manager.deleteMetadata();
        VciLog::writeToLog(DELETING_METADATA_COMPLETE);
    } catch (const std::exception& error) {
        VciLog::writeToLog(DELETING_METADATA_ERROR + std::string(error.what()));
    }
    installsteps::deletePreviousInstallations(previous, properties);
}

}  // namespace

void install(Properties& properties, VciUpdateManager& manager) {
    installsteps::Installations previous;
    if (properties.shouldProcessInstallerHooks()) previous = installsteps::locatePreviousInstallations(properties, manager);

    // An earlier background update already put the pending version on disk.
    const bool unpacked = !manager.shouldRolloverConnector(properties);
    if (unpacked) installConnectorFiles(properties);

    if (properties.shouldUpdateInBackground()) {
        recordBackgroundUpdate(properties, manager, unpacked);
    } else if (unpacked) {
        installsteps::moveIntoPlace(installsteps::stagingLocation(properties), properties);
    }
    if (properties.shouldProcessInstallerHooks()) activateInstallation(previous, properties, manager);
}

namespace installsteps {

Installations locatePreviousInstallations(Properties& properties, VciUpdateManager& manager) {
    Installations installations;
    try {
        VciLog::writeToLog(LOCATING_INSTALLATIONS);
        installations = VciUtils::getConnectorInstallations(properties);
        if (manager.shouldRolloverConnector(properties)) {
            installations.erase(manager.getConnectorVersionPendingOnDisk());
        }
    } catch (const std::exception& error) {
        VciLog::writeToLog(LOCATING_INSTALLATIONS_FAILED + std::string(error.what()));
    }
    return installations;
}

std::string stagingLocation(Properties& properties) {
    const InstallationLayout layout(properties.getInstallRoot(), properties.getInstallationSubroot());
    return layout.versionFolder(InstallationLayout::stagingFolderName(properties.getConnectorVersionAsString()));
}

void extractArchives(const std::string& archivesFolder, const std::string& staging, Properties& properties) {
    if (Poco::File(properties.getInstallLocation()).exists()) VciLog::writeToLog(DIRECTORY_EXISTS);
    removeFolder(staging);
    VciLog::writeToLog(EXTRACTION_STARTED);
    Extractor().extractAllArchives(archivesFolder, staging);
    VciLog::writeToLog(EXTRACTION_COMPLETE);
}

void installInstallerFiles(const std::string& installerArchive, const std::string& installation) {
    const std::string target = InstallationLayout::installerFolder(installation);
    Poco::File(target).createDirectories();
    // An archive we cannot even open as one would leave an installation without
    // its installer files; better to fail the run than to report success.
    if (!Extractor().unzipFile(installerArchive, target)) throw std::runtime_error(NOT_AN_ARCHIVE + installerArchive);
}

// A staging folder that cannot be renamed stays for the next run to remove; the
// installation in place, if any, keeps its name and keeps working.
void moveIntoPlace(const std::string& staging, Properties& properties) {
    const std::string location = properties.getInstallLocation();
    try {
        if (!Poco::File(location).exists()) {
            renameWhenFree(staging, location);
            return;
        }
        // The same version again (or an incomplete one): the folder in place gives
        // way to the complete one in two renames, and is removed only afterwards.
        const std::string retired = retiredLocation(location, properties);
        removeFolder(retired);
        renameWhenFree(location, retired);
        try {
            renameWhenFree(staging, location);
        } catch (...) {
            // Under its set-aside name the next run would remove it.
            DiskSync::rename(retired, location);
            throw;
        }
        removeQuietly(retired);
    } catch (const std::exception& error) {
        logFileInUse(error, {staging, location});
        throw;
    }
}

// Staging and retired folders are what interrupted runs leave behind; a version
// folder without the installer's files is one that older builds left half
// unpacked. None of them is an installation, and none may stay in the way.
void removeLeftovers(Properties& properties) {
    const std::string subroot =
        InstallationLayout(properties.getInstallRoot(), properties.getInstallationSubroot()).subrootFolder();
    std::vector<std::string> names;
    try {
        Poco::File(subroot).list(names);
    } catch (const std::exception&) {
        return;
    }
    for (const auto& name : names) {
        const std::string path = InstallationLayout::join(subroot, name);
        if (InstallationLayout::isSetAsideFolderName(name)) {
            VciLog::writeToLog(LEFTOVER_FOLDER_REMOVED + std::string(LOCATION_SEPARATOR) + path);
            removeQuietly(path);
        } else if (isVersionFolderName(name) && isRealFolder(path) && VciUtils::installedVersion(path).empty()) {
            VciLog::writeToLog(INCOMPLETE_VERSION_SET_ASIDE + std::string(LOCATION_SEPARATOR) + path);
            try {
                const std::string retired = retiredLocation(path, properties);
                removeFolder(retired);
                renameWhenFree(path, retired);
                removeQuietly(retired);
            } catch (const std::exception& error) {
                VciLog::writeToLog(DELETION_ERROR + name + ": " + error.what());
                logFileInUse(error, {path});
            }
        }
    }
}

// A version goes in one rename to its set-aside name and is removed only there:
// a file another program holds then leaves either the whole version in place,
// still working, or a set-aside folder that no run takes for an installation and
// that a later run removes; never a version half removed under its own name.
void removeInstallation(const std::string& version, const std::string& directory, Properties& properties) {
    std::string retired;
    try {
        const Cleaner guard(directory, properties);
        retired = retiredLocation(directory, properties);
        removeFolder(retired);
        try {
            renameWhenFree(directory, retired);
        } catch (const std::exception& error) {
            VciLog::writeToLog(DELETION_ERROR + version + ": " + error.what());
            logFileInUse(error, {directory});
            if (FilesInUse::isInUse(error)) {
                VciLog::writeToLog(VERSION_KEPT_FOR_LATER + version + LOCATION_SEPARATOR + directory);
            }
            return;
        }
        FilesInUse::retry([&] { Cleaner(retired, properties).clean(); });
    } catch (const std::exception& error) {
        VciLog::writeToLog(DELETION_ERROR + version + ": " + error.what());
        if (!retired.empty()) logFileInUse(error, {retired});
    }
}

void deletePreviousInstallations(const Installations& installations, Properties& properties) {
    for (const auto& [version, directory] : installations) {
        VciLog::writeToLog(DELETING_INSTALLATION + version + LOCATION_SEPARATOR + directory);
        removeInstallation(version, directory, properties);
    }
}

}  // namespace installsteps
}  // namespace vci
