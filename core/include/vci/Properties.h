#pragma once

#include <map>
#include <string>

#include "vci/CoreExport.h"
#include "vci/QfVersion.h"
#include "vespraconnector/installerhooks/IVESPRAConnectorInstallerHooks.h"

namespace vci {

// The configuration store: build-time properties files, two built-in defaults,
// then the command line; with the mode switches and every path of the
// installation tree on top.
class VCICORE_EXPORT Properties {
public:
    // These are pointers to characters, so == between two of them compares addresses; make one a
    // std::string to compare the text.
    static constexpr const char* MODE = "mode";
    static constexpr const char* SILENT = "silent";
    static constexpr const char* WORKFLOW = "workflow";
    static constexpr const char* DOWNLOAD_ONLY = "downloadonly";
    static constexpr const char* UPDATE_IN_BACKGROUND = "updateinbackground";
    static constexpr const char* RESTART_ARGS = "restartargs";
    static constexpr const char* START_VPDC = "startVESPRADriveConnector";

    Properties();
    // Declaring the copy operations leaves the class without implicit moves, so std::move on a
    // Properties still copies.
    Properties(const Properties& other);
    Properties& operator=(const Properties& other);
    virtual ~Properties();

    // argv holds the arguments after the program name; argc counts them.
    void overlayArgv(int argc, const wchar_t** argv);

    std::string getConnectorDisplayName() const;
    std::string getConnectorLauncherExecutable() const;
    std::string getDefunctConnectorLauncherExecutable() const;
    std::string getInstallationSubroot() const;
    std::string getDefunctInstallationSubroot() const;
    std::string getInstallerAppBundle() const;
    std::string getDefunctInstallerAppBundle() const;
    std::string getInstallerExecutable() const;
    std::string getDownloadRoot() const;
    std::string getOldConnectorVersionAsString() const;
    std::string getRestartArgs() const;
    std::string getSourceRoot() const;
    std::string getTriggeredBy() const;
    // The key that signs downloaded archives; empty when the build has none.
    std::string getReleasePublicKey() const;
    // The publisher a Windows installer handed over to must be signed by; empty: none.
    std::string getWindowsPublisher() const;
    // The key release statements are signed with: its own property, else the release key.
    std::string getReleaseStatementKey() const;
    std::string getInstallerVersion() const;
    vespraconnector::installerhooks::ConnectorVersion getConnectorVersion() const;
    std::string getConnectorVersionAsString() const;
    std::string getPropertiesFile() const;

    bool isModeSilent() const;
    bool isModeInteractive() const;
    bool isModePreWarm() const;
    bool isDownloadOnlyWorkflow() const;
    bool shouldUpdateInBackground() const;
    bool isBatModeEnabled() const;
    bool shouldProcessInstallerHooks() const;
    bool shouldSetupVespraDriveSync() const;

    std::string getInstallRoot() const;
    std::string getInstallLocation() const;
    std::string getInstallLocation(const std::string& version) const;
    std::string getInstallLocation(const std::string& version, const std::string& subroot) const;
    std::string getOldInstallLocation() const;
    std::string getConnectorLauncherLocation() const;
    std::string getConnectorLauncherLocation(const std::string& version) const;
    std::string getInstallMetadataLocation() const;
    std::string getDownloadLocation() const;
    std::string getPackagesRootForDownload() const;
    std::string getArchivesRoot() const;
    std::string getInstallerZipLocation() const;

    std::map<QfVersion, std::string> searchInstallerZips(const std::string& dir) const;
    std::map<QfVersion, std::string> searchInstallerZips(const std::string& prefix, const std::string& suffix,
                                                         const std::string& dir) const;

    void deleteProperties();
    void deleteProperties(const std::string& version);
    void dump() const;

protected:
    // Subclasses can write under any key here but cannot call get or containsKey, which are
    // private.
    void put(std::string key, std::string value);
    void setConnectorVersion(const std::string& text);
    void setInstallerVersion(const std::string& text);

private:
    std::string get(std::string key) const;
    bool containsKey(std::string key) const;
    void setDefaultProperties();
    void integrateFileData();
    void loadFileData(const std::string& fileName);

    std::map<std::string, std::string> values;
    vespraconnector::installerhooks::ConnectorVersion connectorVersion;
    // Text order is not version order: as strings "1.10" sorts before "1.9", so compare the
    // numbers instead.
    std::string installerVersion;
};

}  // namespace vci
