#include "vci/VciUpdateManager.h"

#include <Poco/File.h>

#include "vci/InstallationLayout.h"
#include "vci/Properties.h"

namespace vci {

namespace {

// Versions are compared as the texts they are recorded as, byte by byte: the
// record and the installers that read it have always ordered them this way.
bool isTextuallyLess(const std::string& left, const std::string& right) {
    return left.compare(right) < 0;
}

}  // namespace

VciUpdateManager::VciUpdateManager(const std::string& metadataFolder)
    : metadataFilePath(InstallationLayout::pendingRecord(metadataFolder)), metadataLocation(metadataFolder) {
    // A damaged record throws from here and stays on disk as it is, for diagnosis.
    if (json.exist(metadataFilePath)) {
        json.deserialize(metadataFilePath);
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
