#include "vci/Properties.h"

#include <iostream>
#include <stdexcept>

#include <Poco/Exception.h>
#include <Poco/File.h>

#include "vci/ConnectorVersionFormat.h"
#include "vci/EnvironmentValue.h"
#include "vci/InstallationLayout.h"
#include "vci/PlatformProfile.h"
#include "vci/TemporarySpace.h"
#include "vci/VciConstants.h"
#include "vci/VciUtils.h"
#include "vci/base/TextConversion.h"

namespace vci {

namespace {

constexpr const char* KEY_INSTALLATION_ROOT = "installationroot";
constexpr const char* KEY_DOWNLOAD_ROOT = "downloadroot";
constexpr const char* KEY_PREWARM = "prewarm";
constexpr const char* KEY_BAT = "bat";
constexpr const char* KEY_TRIGGERED_BY = "triggeredby";
constexpr const char* KEY_OLD_CONNECTOR_VERSION = "oldconnectorversion";
constexpr const char* KEY_SOURCE = "source";
constexpr const char* KEY_ARCHIVES = "archives";

constexpr const char* TRUE_TEXT = "true";
constexpr const char* INVALID_KEY = "Invalid Key: ";
constexpr const char* LAST_VERSION_WITHOUT_RESTART_ARGS = "1.7.0.10";
// "v" plus the shortest dotted four-number version.
constexpr std::size_t SHORTEST_EXAMINED_VERSION_TEXT = 7;

bool exists(const std::string& path) {
    try {
        return Poco::File(path).exists();
    } catch (const Poco::Exception&) {
        return false;
    }
}

std::string unquote(std::string text) {
    if (!text.empty() && text.front() == '"' && text.back() == '"') {
        text = text.size() == 1 ? std::string() : text.substr(1, text.size() - 2);
    }
    return text;
}

}  // namespace

Properties::Properties() {
    integrateFileData();
    setDefaultProperties();
}

Properties::Properties(const Properties& other) = default;
Properties& Properties::operator=(const Properties& other) = default;
Properties::~Properties() = default;

void Properties::overlayArgv(int argc, const wchar_t** argv) {
    for (int index = 0; index < argc; ++index) {
        const std::string argument = unquote(narrow(argv[index]));
        if (argument.empty() || argument.front() != '-') throw std::invalid_argument(INVALID_KEY + argument);
        std::string value = TRUE_TEXT;
        if (index + 1 < argc) {
            const std::string next = unquote(narrow(argv[index + 1]));
            if (next.empty() || next.front() != '-') {
                value = next;
                ++index;
            }
        }
        put(argument.substr(1), value);
    }
    // The default download root lies in the run's temporary folder, which goes
    // with the run; a download-only run's downloads are what it is for.
    if (isDownloadOnlyWorkflow() && TemporarySpace::isInRunFolder(getDownloadRoot())) {
        put(KEY_DOWNLOAD_ROOT, TemporarySpace::lastingPath(KEPT_DOWNLOADS_FOLDER_PREFIX));
    }

    if (shouldUpdateInBackground() || isDownloadOnlyWorkflow()) put(MODE, SILENT);

    // Connectors up to this version need to be told explicitly to start the Drive
    // connector when they are restarted.
    const std::string oldVersion = get(KEY_OLD_CONNECTOR_VERSION);
    if (oldVersion.size() > SHORTEST_EXAMINED_VERSION_TEXT &&
        QfVersion(oldVersion.substr(1)) <= QfVersion(LAST_VERSION_WITHOUT_RESTART_ARGS) && get(RESTART_ARGS).empty()) {
        put(RESTART_ARGS, START_VPDC);
    }
}

std::string Properties::getConnectorDisplayName() const { return get(KEY_DISPLAY_NAME); }
std::string Properties::getConnectorLauncherExecutable() const { return get(KEY_LAUNCHER); }
std::string Properties::getDefunctConnectorLauncherExecutable() const { return get(KEY_LAUNCHER_DEFUNCT); }
std::string Properties::getInstallationSubroot() const { return get(KEY_SUBROOT); }
std::string Properties::getDefunctInstallationSubroot() const { return get(KEY_SUBROOT_DEFUNCT); }
std::string Properties::getInstallerAppBundle() const { return get(KEY_APPBUNDLE); }
std::string Properties::getDefunctInstallerAppBundle() const { return get(KEY_APPBUNDLE_DEFUNCT); }
std::string Properties::getInstallerExecutable() const { return get(KEY_INSTALLER_EXECUTABLE); }
std::string Properties::getDownloadRoot() const { return get(KEY_DOWNLOAD_ROOT); }
std::string Properties::getOldConnectorVersionAsString() const { return get(KEY_OLD_CONNECTOR_VERSION); }
std::string Properties::getRestartArgs() const { return get(RESTART_ARGS); }
std::string Properties::getSourceRoot() const { return get(KEY_SOURCE); }
std::string Properties::getTriggeredBy() const { return get(KEY_TRIGGERED_BY); }
std::string Properties::getReleasePublicKey() const { return get(KEY_RELEASE_PUBLIC_KEY); }
std::string Properties::getWindowsPublisher() const { return get(KEY_WINDOWS_PUBLISHER); }
std::string Properties::getReleaseStatementKey() const {
    const std::string key = get(KEY_RELEASE_STATEMENT_KEY);
    return key.empty() ? getReleasePublicKey() : key;
}
std::string Properties::getInstallerVersion() const { return installerVersion; }

vespraconnector::installerhooks::ConnectorVersion Properties::getConnectorVersion() const { return connectorVersion; }

std::string Properties::getConnectorVersionAsString() const {
    return InstallationLayout::versionFolderName(ConnectorVersionFormat::toString(connectorVersion));
}

std::string Properties::getPropertiesFile() const { return InstallationLayout::propertiesFile(); }

bool Properties::isModeSilent() const { return get(MODE) == SILENT; }
bool Properties::isModeInteractive() const { return !isModeSilent(); }
bool Properties::isModePreWarm() const { return get(KEY_PREWARM) == TRUE_TEXT; }
bool Properties::isDownloadOnlyWorkflow() const { return get(WORKFLOW) == DOWNLOAD_ONLY; }
bool Properties::shouldUpdateInBackground() const { return get(UPDATE_IN_BACKGROUND) == TRUE_TEXT; }
bool Properties::isBatModeEnabled() const { return get(KEY_BAT) == TRUE_TEXT; }
bool Properties::shouldProcessInstallerHooks() const { return !shouldUpdateInBackground(); }
bool Properties::shouldSetupVespraDriveSync() const { return get(KEY_TRIGGERED_BY).empty(); }

std::string Properties::getInstallRoot() const {
    const std::string fromEnvironment = environmentValue(ENV_INSTALL_ROOT).value_or(std::string());
    if (!fromEnvironment.empty()) return fromEnvironment;
    return get(KEY_INSTALLATION_ROOT);
}

std::string Properties::getInstallLocation() const { return getInstallLocation(getConnectorVersionAsString()); }

std::string Properties::getInstallLocation(const std::string& version) const {
    return getInstallLocation(version, getInstallationSubroot());
}

std::string Properties::getInstallLocation(const std::string& version, const std::string& subroot) const {
    std::string location = InstallationLayout(getInstallRoot(), subroot).versionFolder(version);
    const std::string offset = VciUtils::getHostRootOffset();
    if (!offset.empty()) location = InstallationLayout::join(location, offset);
    return location;
}

std::string Properties::getOldInstallLocation() const {
    const std::string oldVersion = getOldConnectorVersionAsString();
    const std::string defunctSubroot = getDefunctInstallationSubroot();
    if (!defunctSubroot.empty()) {
        const std::string defunctLocation = getInstallLocation(oldVersion, defunctSubroot);
        if (exists(defunctLocation)) return defunctLocation;
    }
    return getInstallLocation(oldVersion, getInstallationSubroot());
}

std::string Properties::getConnectorLauncherLocation() const {
    return getConnectorLauncherLocation(getConnectorVersionAsString());
}

std::string Properties::getConnectorLauncherLocation(const std::string& version) const {
    const std::string defunctSubroot = getDefunctInstallationSubroot();
    if (!defunctSubroot.empty()) {
        const std::string defunctLocation = getInstallLocation(version, defunctSubroot);
        if (exists(defunctLocation)) {
            return InstallationLayout::join(defunctLocation, getDefunctConnectorLauncherExecutable());
        }
    }
    return InstallationLayout::join(getInstallLocation(version), getConnectorLauncherExecutable());
}

std::string Properties::getInstallMetadataLocation() const {
    const std::string root = isBatModeEnabled() ? getInstallRoot() : VciUtils::getDefaultInstallationRoot();
    std::string location = InstallationLayout(root, getInstallationSubroot()).subrootFolder();
    const std::string hostRoot = VciUtils::getHostRoot();
    if (!hostRoot.empty()) location = InstallationLayout::join(location, hostRoot);
    return location;
}

std::string Properties::getDownloadLocation() const {
    if (isDownloadOnlyWorkflow()) return getDownloadRoot();
    return InstallationLayout::join(getDownloadRoot(), getConnectorVersionAsString());
}

std::string Properties::getPackagesRootForDownload() const {
    return InstallationLayout::join(getDownloadLocation(), PACKAGES_FOLDER);
}

std::string Properties::getArchivesRoot() const {
    const std::string source = getSourceRoot();
    if (!source.empty()) return InstallationLayout::join(source, PACKAGES_FOLDER);
    return get(KEY_ARCHIVES);
}

void Properties::deleteProperties() { deleteProperties(getConnectorVersionAsString()); }

void Properties::deleteProperties(const std::string& version) {
    Poco::File file(InstallationLayout::join(InstallationLayout::installerFolder(getInstallLocation(version)),
                                             getPropertiesFile()));
    if (file.exists()) file.remove();
}

// Narrow output: the installer writes its notices to the same stream as narrow
// text, and a stream written wide once can no longer take narrow text.
void Properties::dump() const {
    std::cout << "Dumping properties...\n";
    for (const auto& [key, value] : values) std::cout << "|" << key << "| --> |" << value << "|\n";
    std::cout << "... done\n";
    std::cout.flush();
}

void Properties::put(std::string key, std::string value) { values[std::move(key)] = std::move(value); }

void Properties::setConnectorVersion(const std::string& text) { connectorVersion = ConnectorVersionFormat::parse(text); }

void Properties::setInstallerVersion(const std::string& text) { installerVersion = text; }

std::string Properties::get(std::string key) const {
    const auto found = values.find(key);
    return found == values.end() ? std::string() : found->second;
}

bool Properties::containsKey(std::string key) const { return values.count(key) != 0; }

void Properties::setDefaultProperties() {
    put(KEY_INSTALLATION_ROOT, VciUtils::getDefaultInstallationRoot());
    put(KEY_DOWNLOAD_ROOT, VciUtils::getDefaultDownloadRoot());
}

void Properties::integrateFileData() {
    loadFileData(PROPERTIES_FILE);
    loadFileData(std::string(PROPERTIES_FILE) + "." + platform::PLATFORM_TAG);
}

void Properties::loadFileData(const std::string& fileName) {
    for (const auto& [key, value] : VciUtils::loadPropertiesFile(VciUtils::getRootOfExecution(), fileName)) {
        if (key == KEY_CONNECTOR_VERSION) {
            setConnectorVersion(value);
        } else if (key == KEY_INSTALLER_VERSION) {
            setInstallerVersion(value);
        } else {
            put(key, value);
        }
    }
}

}  // namespace vci
