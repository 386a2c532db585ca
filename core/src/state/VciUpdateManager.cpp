#include "vci/VciUpdateManager.h"

#include <Poco/File.h>

#include "vci/DiskSync.h"
#include "vci/InstallationLayout.h"
#include "vci/Properties.h"
#include "vci/VciConstants.h"
#include "vci/VciLog.h"

namespace vci {

namespace {

constexpr char NOT_SET_ASIDE[] = "The unusable pending update record could not be set aside: ";
constexpr char MISSING_MEMBER[] = "it has no value for ";
constexpr char INSTALLER_MISSING[] = "the installer it names is not there";
constexpr char INSTALLER_NOT_RUNNABLE[] = "the installer it names cannot be run";

// Versions are compared as the texts they are recorded as, byte by byte: the
// record and the installers that read it have always ordered them this way.
bool isTextuallyLess(const std::string& left, const std::string& right) {
    return left.compare(right) < 0;
}

}  // namespace

// A record every run would stumble over (one a crash cut short, or one naming an
// installer that is gone) must not keep every later run from installing: it is
// set aside under another name, kept for diagnosis, and the run goes on as if
// there were none.
VciUpdateManager::VciUpdateManager(const std::string& metadataFolder)
    : metadataFilePath(InstallationLayout::pendingRecord(metadataFolder)), metadataLocation(metadataFolder) {
    if (!json.exist(metadataFilePath)) {
        return;
    }
    const std::string reason = readRecord();
    if (!reason.empty()) {
        setRecordAside(reason);
    }
}

std::string VciUpdateManager::readRecord() {
    try {
        json.deserialize(metadataFilePath);
    } catch (const std::exception& error) {
        return error.what();
    }
    for (const char* member : {CONNECTOR_VERSION, INSTALLER_VERSION, INSTALLER_LOCATION}) {
        if (json.getValue(member).empty()) {
            return MISSING_MEMBER + std::string(member);
        }
    }
    try {
        Poco::File installer(getInstallerLocationReadyToRollover());
        if (!installer.exists() || !installer.isFile()) {
            return INSTALLER_MISSING;
        }
        if (!installer.canExecute()) {
            return INSTALLER_NOT_RUNNABLE;
        }
    } catch (const std::exception& error) {
        return INSTALLER_MISSING + std::string(": ") + error.what();
    }
    return std::string();
}

void VciUpdateManager::setRecordAside(const std::string& reason) {
    json = VciJson();
    VciLog::writeToLog(PENDING_RECORD_UNUSABLE + reason + LOCATION_SEPARATOR + metadataFilePath);
    try {
        DiskSync::rename(metadataFilePath, metadataFilePath + UNUSABLE_SUFFIX);
    } catch (const std::exception& error) {
        // Left in place it steers nothing: the values in memory are empty, and an
        // empty installer version is never newer than the running one.
        VciLog::writeToLog(NOT_SET_ASIDE + std::string(error.what()));
    }
}

VciUpdateManager::~VciUpdateManager() = default;

bool VciUpdateManager::shouldRolloverConnector(Properties& properties) {
    return !properties.shouldUpdateInBackground() && json.exist(metadataFilePath) &&
           !isTextuallyLess(getInstallerVersionPendingOnDisk(), properties.getInstallerVersion());
}

bool VciUpdateManager::isCurrentVersionLowerThanPendingVersion(Properties& properties) {
    return json.exist(metadataFilePath) &&
           isTextuallyLess(properties.getInstallerVersion(), getInstallerVersionPendingOnDisk());
}

std::string VciUpdateManager::getConnectorVersionPendingOnDisk() {
    return json.getValue(CONNECTOR_VERSION);
}

std::string VciUpdateManager::getInstallerVersionPendingOnDisk() {
    return json.getValue(INSTALLER_VERSION);
}

std::string VciUpdateManager::getInstallerLocationReadyToRollover() {
    return json.getValue(INSTALLER_LOCATION);
}

void VciUpdateManager::saveMetadata(Properties& properties) {
    // The connector version text carries a leading "v" that the record leaves out.
    std::string connectorVersion = properties.getConnectorVersionAsString();
    if (!connectorVersion.empty()) {
        connectorVersion.erase(0, 1);
    }
    json.setValue(CONNECTOR_VERSION, connectorVersion);
    json.setValue(INSTALLER_VERSION, properties.getInstallerVersion());

    std::string installerLocation = properties.getInstallLocation();
    if (!installerLocation.empty()) {
        installerLocation = InstallationLayout::join(InstallationLayout::installerFolder(installerLocation),
                                                     properties.getInstallerExecutable());
    }
    json.setValue(INSTALLER_LOCATION, installerLocation);

    if (!exist(metadataLocation)) {
        Poco::File(metadataLocation).createDirectories();
    }
    json.serialize(metadataFilePath);
}

void VciUpdateManager::deleteMetadata() {
    if (exist(metadataFilePath)) {
        Poco::File(metadataFilePath).remove(false);
    }
}

bool VciUpdateManager::exist(const std::string& path) {
    return Poco::File(path).exists();
}

}  // namespace vci
