#include "vci/InstallTasks.h"
#include "vci/QfVersion.h"
#include "vci/VciConstants.h"
#include "vci/VciLog.h"
#include "vci/VciUtils.h"

namespace vci {

namespace {

constexpr const char* CLEANING_UP = "Cleaning up";
constexpr const char* CLEANUP_ERROR = "ERROR occurred while cleaning up: ";

}  // namespace

bool isAlreadyInstalled(Properties& properties) {
    const auto own = VciUtils::loadPropertiesFile(VciUtils::getRootOfExecution(), PROPERTIES_FILE);
    const QfVersion carried(own.at(KEY_CONNECTOR_VERSION));
    for (const auto& installation : VciUtils::getConnectorInstallations(properties)) {
        if (carried <= QfVersion(installation.first)) return true;
    }
    return false;
}

void performCleanupForReinstallation(Properties& properties, VciUpdateManager& manager) {
    try {
        VciLog::writeToLog(CLEANING_UP);
        properties.deleteProperties();
        if (manager.shouldRolloverConnector(properties)) manager.deleteMetadata();
    } catch (const std::exception& error) {
        VciLog::writeToLog(CLEANUP_ERROR + std::string(error.what()));
    }
}

}  // namespace vci
