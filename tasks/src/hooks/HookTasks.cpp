#include "vci/HookTasks.h"

#include "vci/ConnectorVersionFormat.h"
#include "vci/VciConstants.h"
#include "vci/VciLog.h"
#include "vci/VciUtils.h"

namespace vci {

using vespraconnector::installerhooks::ConnectorVersion;

namespace {

constexpr char EXTERNAL_START[] = "VCI_EXTERNAL_START";
constexpr char START_RESULT[] = "The result code from calling starting the connector is: ";
constexpr char STOPPING[] = "Stopping any previous installs";
constexpr char STOP_RESULT[] = "The result code from calling stop connector is: ";
constexpr char POST_INSTALL_RESULT[] = "The result code from calling post-install is: ";
constexpr char POST_BACKGROUND_UPDATE_RESULT[] = "The result code from calling post-background-update is: ";
constexpr char PRE_UNINSTALL_FOR[] = "Performing pre-uninstall for version ";
constexpr char POST_INSTALL_FOR[] = "Performing post-install for version ";
constexpr char FOUND_PREVIOUS[] = "Found an existing connector installation directory for version ";
constexpr char NO_PREVIOUS[] = "No previous installs, attempting current preuninstall to clean up Tech Previews";

int logResult(const char* line, int code) {
    VciLog::writeToLog(line + std::to_string(code));
    return code;
}

// Version texts of installation folders carry a leading "v"; the numbers follow.
ConnectorVersion versionFromFolderName(const std::string& text) {
    return ConnectorVersionFormat::parse(!text.empty() && text[0] == VERSION_FOLDER_PREFIX[0] ? text.substr(1) : text);
}

}  // namespace

InstallerHooksPtr acquireHooks(const Properties& properties) {
    const bool testHarness = properties.isBatModeEnabled();
    const std::string root = testHarness ? VciUtils::getRootOfExecution() : properties.getInstallLocation();
    return VciUtils::getInstallerHooks(root, testHarness);
}

int callStartConnector(InstallerHooksPtr hooks, const Properties& properties) {
    std::string triggeredBy = properties.getTriggeredBy();
    if (triggeredBy.empty()) {
        triggeredBy = EXTERNAL_START;
    }
    return logResult(START_RESULT, hooks->startConnector(properties.getInstallLocation(),
                                                         properties.getConnectorVersion(), triggeredBy,
                                                         properties.getRestartArgs()));
}

int callStopConnector(InstallerHooksPtr hooks, const Properties& properties) {
    VciLog::writeToLog(STOPPING);
    return logResult(STOP_RESULT, hooks->stopConnector(properties.getInstallLocation(), ConnectorVersion()));
}

int callPostInstall(InstallerHooksPtr hooks, const Properties& properties) {
    return logResult(POST_INSTALL_RESULT,
                     hooks->postInstall(properties.getInstallLocation(), properties.getConnectorVersion()));
}

int callPostBackgroundUpdate(InstallerHooksPtr hooks, const Properties& properties) {
    return logResult(POST_BACKGROUND_UPDATE_RESULT,
                     hooks->postBackgroundUpdate(properties.getInstallLocation(), properties.getConnectorVersion()));
}

int callPreUninstallCurrent(InstallerHooksPtr hooks, const Properties& properties) {
    VciLog::writeToLog(PRE_UNINSTALL_FOR + properties.getConnectorVersionAsString() + LOCATION_SEPARATOR +
                       properties.getInstallLocation());
    return logResult(PRE_UNINSTALL_RESULT_LINE,
                     hooks->preUninstall(properties.getInstallLocation(), properties.getConnectorVersion(), true));
}

int callPostInstallOld(InstallerHooksPtr hooks, const Properties& properties) {
    const std::string oldVersion = properties.getOldConnectorVersionAsString();
    const std::string oldLocation = properties.getOldInstallLocation();
    VciLog::writeToLog(POST_INSTALL_FOR + oldVersion + LOCATION_SEPARATOR + oldLocation);
    return logResult(POST_INSTALL_RESULT, hooks->postInstall(oldLocation, versionFromFolderName(oldVersion)));
}

int callPreUninstallPrevious(const std::map<std::string, std::string>& previousInstallations, InstallerHooksPtr hooks,
                             const Properties& properties) {
    if (previousInstallations.empty()) {
        VciLog::writeToLog(NO_PREVIOUS);
        return logResult(PRE_UNINSTALL_RESULT_LINE,
                         hooks->preUninstall(properties.getInstallLocation(), ConnectorVersion(), true));
    }
    int code = 0;
    for (const auto& [version, folder] : previousInstallations) {
        VciLog::writeToLog(FOUND_PREVIOUS + version + LOCATION_SEPARATOR + folder);
        code = logResult(PRE_UNINSTALL_RESULT_LINE,
                         hooks->preUninstall(folder, ConnectorVersionFormat::parse(version), true));
    }
    return code;
}

}  // namespace vci
