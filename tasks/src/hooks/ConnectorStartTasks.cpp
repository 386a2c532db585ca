#include "vci/ConnectorStartTasks.h"

#include <Poco/Exception.h>
#include <Poco/File.h>

#include "vci/HookTasks.h"
#include "vci/VciConstants.h"
#include "vci/VciException.h"
#include "vci/VciLog.h"
#include "vci/VciUtils.h"

namespace vci {

namespace {

constexpr char SETTING_UP_DRIVE_SYNC[] = "Setting up the VESPRA Drive Sync version ";
constexpr char DRIVE_SYNC_COMPLETE[] = "Setting up the VESPRA Drive Sync complete";
constexpr char DRIVE_SYNC_FAILED[] = "Received a non-zero response code setting up the VESPRA Drive Sync";
constexpr char STARTING_PREVIOUS[] = "Starting the previous connector version ";
constexpr char LAUNCHER_MISSING[] = "The connector launcher executable doesn't exist";
constexpr char LAUNCHER_NOT_STARTED[] = "The connector launcher executable didn't start";

bool isStartable(const std::string& path) {
    try {
        Poco::File file(path);
        return file.exists() && file.canExecute();
    } catch (const Poco::Exception&) {
        return false;
    }
}

}  // namespace

void setupVespraDriveSync(Properties& properties) {
    VciLog::writeToLog(SETTING_UP_DRIVE_SYNC + properties.getConnectorVersionAsString() + LOCATION_SEPARATOR +
                       properties.getInstallLocation());
    if (callStartConnector(acquireHooks(properties), properties) != 0) {
        throw VciException(DRIVE_SYNC_FAILED, ExitCodes::DRIVE_SYNC_NOT_SET_UP);
    }
    VciLog::writeToLog(DRIVE_SYNC_COMPLETE);
}

bool shouldStartOldVESPRAConnector(Properties& properties) {
    return !properties.getOldConnectorVersionAsString().empty() && !properties.shouldUpdateInBackground();
}

void startOldVESPRAConnector(Properties& properties) {
    const std::string oldVersion = properties.getOldConnectorVersionAsString();
    const std::string triggeredBy = properties.getTriggeredBy();
    const std::string restartArgs = properties.getRestartArgs();
    VciLog::writeToLog(STARTING_PREVIOUS + oldVersion + LOCATION_SEPARATOR + properties.getOldInstallLocation());

    const std::string launcher = properties.getConnectorLauncherLocation(oldVersion);
    if (!isStartable(launcher)) {
        VciLog::writeToLog(LAUNCHER_MISSING);
        return;
    }
    if (VciUtils::startVESPRAConnector(launcher, true, triggeredBy, restartArgs) == ExitCodes::PROGRAM_NOT_STARTED) {
        VciLog::writeToLog(LAUNCHER_NOT_STARTED);
    }
}

}  // namespace vci
