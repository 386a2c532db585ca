#pragma once

#include <map>
#include <memory>
#include <string>

#include "vci/CoreExport.h"
#include "vespraconnector/installerhooks/IVESPRAConnectorInstallerHooks.h"

namespace vci {

class Properties;

// Process and file-system services: where the program lives, the default roots,
// the user name, installed versions and the connector launcher.
class VCICORE_EXPORT VciUtils {
public:
    static std::string getRootOfExecution();
    static std::string getDefaultInstallationRoot();
    static std::string getDefaultDownloadRoot();
    static std::string getHostRoot();
    static std::string getHostRootOffset();
    static const char* getInstallerExtension();
    static std::string getUsername();

    static std::map<std::string, std::string> loadPropertiesFile(const std::string& dir,
                                                                 const std::string& fileName);
    static std::map<std::string, std::string> getConnectorInstallations(Properties& properties);
    // The connector version an installation folder's installer files name, or ""
    // when the folder is no complete installation.
    static std::string installedVersion(const std::string& location);

    // 0 when the launcher is running right after the start, 88 otherwise.
    static int startVESPRAConnector(const std::string& launcher, bool updateFailed, const std::string& triggeredBy,
                                    const std::string& restartArgs);

    static std::shared_ptr<vespraconnector::installerhooks::IVESPRAConnectorInstallerHooks> getInstallerHooks(
        const std::string& root, bool useDummy);

private:
    static std::string getPathOfExecution();
    static void searchConnectorInstallations(std::map<std::string, std::string>& result, const std::string& subroot,
                                             Properties& properties);
    static void updateSharedLibraryPath(const std::string& dir);
};

}  // namespace vci
