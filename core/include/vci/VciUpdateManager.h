#pragma once

#include <string>

#include "vci/CoreExport.h"
#include "vci/VciConstants.h"
#include "vci/VciJson.h"

namespace vci {

class Properties;

// The pending-update record in the installation metadata folder.
class VCICORE_EXPORT VciUpdateManager {
public:
    static constexpr const char* METADATA_FILE_NAME = UPDATE_PENDING_FILE;
    static constexpr const char* CONNECTOR_VERSION = "Connector_Version";
    static constexpr const char* INSTALLER_VERSION = "Installer_Version";
    static constexpr const char* INSTALLER_LOCATION = "Installer_Location";

    explicit VciUpdateManager(const std::string& metadataFolder);
    VciUpdateManager(const VciUpdateManager& other) = default;
    VciUpdateManager& operator=(const VciUpdateManager& other) = default;
    virtual ~VciUpdateManager();

    virtual bool shouldRolloverConnector(Properties& properties);
    virtual bool isCurrentVersionLowerThanPendingVersion(Properties& properties);
    virtual std::string getConnectorVersionPendingOnDisk();
    virtual std::string getInstallerVersionPendingOnDisk();
    virtual std::string getInstallerLocationReadyToRollover();
    virtual void saveMetadata(Properties& properties);
    virtual void deleteMetadata();

protected:
    virtual bool exist(const std::string& path);

private:
    VciJson json;
    std::string metadataFilePath;
    std::string metadataLocation;
};

}  // namespace vci
