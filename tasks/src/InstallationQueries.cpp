/*
 * Answers whether an installation makes this one unnecessary, and clears the marks of a failed
 * run.
 */
#include "vci/InstallTasks.h"
#include "vci/QfVersion.h"
#include "vci/VciLog.h"
#include "vci/VciUtils.h"

namespace vci {

namespace {

constexpr const char* PROPERTIES_FILE = "generated.properties";
constexpr const char* CONNECTOR_VERSION_KEY = "connector.version";
constexpr const char* CLEANING_UP = "Cleaning up";
constexpr const char* CLEANUP_ERROR = "ERROR occurred while cleaning up: ";

}  // namespace

bool isAlreadyInstalled(Properties& properties) {
    const auto own = VciUtils::loadPropertiesFile(VciUtils::getRootOfExecution(), PROPERTIES_FILE);
    // A missing key makes at() throw std::out_of_range, which passes to the caller.
    const QfVersion carried(own.at(CONNECTOR_VERSION_KEY));
    for (const auto& installation : VciUtils::getConnectorInstallations(properties)) {
        if (carried <= QfVersion(installation.first)) return true;
    }
    return false;
}

void performCleanupForReinstallation(Properties& properties, VciUpdateManager& manager) {
    try {
        VciLog::writeToLog(CLEANING_UP);
        properties.deleteProperties();
        // An exception from deleteProperties skips this step, so the metadata then stays.
        if (manager.shouldRolloverConnector(properties)) manager.deleteMetadata();
    } catch (const std::exception& error) {
        VciLog::writeToLog(CLEANUP_ERROR + std::string(error.what()));
    }
}

}  // namespace vci
