#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <Poco/Process.h>

#include "vci/testsupport/ReleaseServiceProcess.h"

// One user's machine for one test: a copy of the staged installer tree, a home
// folder, a temporary folder, a log file, releases made from this build and the
// release service serving them on loopback. Everything lives in one fresh folder
// that goes with the object, together with any connector still running from it.
class EndToEndWorld {
public:
    struct Run {
        int exitCode = -1;
        std::string out;
        std::string err;
    };

    EndToEndWorld();
    ~EndToEndWorld();
    EndToEndWorld(const EndToEndWorld&) = delete;
    EndToEndWorld& operator=(const EndToEndWorld&) = delete;

    // The versions the staged tree carries.
    std::string builtConnectorVersion() const { return builtConnector; }
    std::string builtInstallerVersion() const { return builtInstaller; }

    // Makes a release of this build with the given versions; returns its folder.
    std::string makeRelease(const std::string& connectorVersion, const std::string& installerVersion);
    void startService();
    // What the build trusts: a minisign public key line, or "" for a build without one.
    void setBuildPublicKey(const std::string& key);
    // The connector version the staged installer believes it installs.
    void setBuiltConnectorVersion(const std::string& version);
    static std::string publicKeyLine(const std::string& publicKeyFile);
    // Signs an archive with a minisign secret key and the given trusted comment.
    static void sign(const std::string& archive, const std::string& secretKey, const std::string& trustedComment);
    vci::testsupport::ReleaseServiceProcess& service() { return *releaseService; }

    // Runs the staged installer, or another installer program, with this world's
    // environment and waits for it. An unreachable service is used when none runs.
    Run runInstaller(const std::vector<std::string>& arguments);
    Run runProgram(const std::string& program, const std::vector<std::string>& arguments);
    // Starts the staged installer without waiting for it, with this world's
    // environment changed by `variables` (an empty value unsets one); returns
    // its process id. Installers still running when the world goes are killed.
    int startInstaller(const std::vector<std::string>& arguments,
                       const std::map<std::string, std::string>& variables = {});
    // Waits for an installer started with startInstaller and returns how it ended.
    Run waitForExit(int pid);
    // The staged installer of this world's tree.
    std::string installerProgram() const { return path("build/bin/linux64/vespraconnectorinstaller"); }
    // What a program run in this world finds in its environment on top of the
    // caller's; an empty value stands for a variable that must not be set.
    std::map<std::string, std::string> environment() const;
    // Waits until the log shows `count` finished runs.
    bool waitForFinishedRuns(int count);

    // Makes the working hook provider return `code` from `operation`.
    void steer(const std::string& operation, int code);
    void clearSteering();

    std::string path(const std::string& relative) const { return root + "/" + relative; }
    std::string installedRoot() const;
    std::string location(const std::string& version) const;
    std::string metadataFile() const;
    std::string log() const;
    // Lines of the working provider's trace in an installation, fields split.
    std::vector<std::vector<std::string>> trace(const std::string& version) const;
    // The process id of the running connector of an installation, or 0.
    int connectorPid(const std::string& version) const;
    // Waits for a connector of the installation to run.
    int waitForConnector(const std::string& version) const;
    std::vector<std::string> connectorArguments(const std::string& version) const;

    static bool exists(const std::string& path);
    static std::vector<std::string> list(const std::string& folder);

private:
    void setBuildProperty(const std::string& key, const std::string& value);
    void stopConnectors();
    std::string command(const std::string& program, const std::vector<std::string>& arguments,
                        const std::map<std::string, std::string>& variables, const std::string& outputName) const;

    std::string root;
    std::string builtConnector;
    std::string builtInstaller;
    std::unique_ptr<vci::testsupport::ReleaseServiceProcess> releaseService;
    struct Started {
        Poco::ProcessHandle handle;
        std::string outputName;
    };
    std::map<int, Started> started;
    int finishedStarts = 0;
};
