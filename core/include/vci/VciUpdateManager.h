#pragma once

#include <string>

#include "vci/CoreExport.h"
#include "vci/VciJson.h"

namespace vci {

class Properties;

// The pending-update record in the installation metadata folder. A record that
// cannot be read, lacks a value, or names an installer that is not there or
// cannot be run is set aside at construction (logged, renamed with the unusable
// suffix) and counts as no record.
class VCICORE_EXPORT VciUpdateManager {
public:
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
    // Reads the record into json; why it cannot be used, or "" when it can.
    std::string readRecord();
    void setRecordAside(const std::string& reason);

    VciJson json;
    std::string metadataFilePath;
    std::string metadataLocation;
};

}  // namespace vci
