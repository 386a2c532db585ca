#include "vci/VciUtils.h"

#include <fstream>
#include <regex>
#include <stdexcept>

#include <Poco/DirectoryIterator.h>
#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Path.h>
#include <Poco/TemporaryFile.h>

#include "vci/InstallationLayout.h"
#include "vci/PlatformProfile.h"
#include "vci/Properties.h"
#include "vci/VciConstants.h"

namespace vci {

namespace {

constexpr const char* NO_PROPERTIES_FOLDER = "Couldn't find properties file";
constexpr const char* INVALID_PROPERTIES_LINE = "Invalid or missing key in properties file: ";

bool isDirectory(const std::string& path) {
    try {
        Poco::File file(path);
        return file.exists() && file.isDirectory();
    } catch (const Poco::Exception&) {
        // A path that cannot be examined counts as no folder, so callers move on to their next
        // choice.
        return false;
    }
}

}  // namespace

std::string VciUtils::getRootOfExecution() {
    const std::string programFolder = getPathOfExecution();
    if (programFolder.empty()) return std::string();
    Poco::Path path(programFolder);
    // Marks the last part as a folder. Otherwise it would be held as a file name, which
    // popDirectory leaves in place: "/opt/x/y/z" would end as "/opt/z" instead of "/opt/x".
    path.makeDirectory();
    for (int level = 0; level < 2 && path.depth() > 0; ++level) path.popDirectory();
    std::string root = path.toString();
    // The trailing separator goes, but a root that is only "/" stays whole.
    if (root.size() > 1 && root.back() == Poco::Path::separator()) root.pop_back();
    return root;
}

std::string VciUtils::getDefaultDownloadRoot() { return Poco::TemporaryFile::tempName(); }

std::string VciUtils::getHostRoot() { return std::string(); }

std::string VciUtils::getHostRootOffset() { return std::string(); }

const char* VciUtils::getInstallerExtension() { return platform::EXECUTABLE_SUFFIX; }

std::map<std::string, std::string> VciUtils::loadPropertiesFile(const std::string& dir, const std::string& fileName) {
    std::string folder = InstallationLayout::propsFolder(dir);
    if (!isDirectory(folder)) {
        folder = InstallationLayout::join(InstallationLayout::join(dir, RESOURCES_FOLDER), INSTALLER_FOLDER);
        if (!isDirectory(folder)) throw std::runtime_error(NO_PROPERTIES_FOLDER);
    }

    std::map<std::string, std::string> result;
    std::ifstream input(InstallationLayout::join(folder, fileName));
    if (!input) return result;

    static const std::regex trimPattern("^\\s*(.*?)\\s*$", std::regex::ECMAScript);
    static const std::regex pairPattern("(.+)=(.*)", std::regex::ECMAScript);
    std::string line;
    while (std::getline(input, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string trimmed = std::regex_replace(line, trimPattern, "$1");
        if (trimmed.empty() || trimmed.front() == '#') continue;
        std::smatch match;
        if (!std::regex_search(trimmed, match, pairPattern)) {
            throw std::invalid_argument(std::string(INVALID_PROPERTIES_LINE) + "(" + trimmed + ")");
        }
        result[match[1].str()] = match[2].str();
    }
    return result;
}

// Only the installer's own properties count: a folder whose connector files came
// out but whose installer files did not is no installation, whatever the
// connector's own properties file beside them says.
std::string VciUtils::installedVersion(const std::string& location) {
    try {
        const auto installed = loadPropertiesFile(InstallationLayout::installerFolder(location), PROPERTIES_FILE);
        const auto version = installed.find(KEY_CONNECTOR_VERSION);
        return version == installed.end() ? std::string() : version->second;
    } catch (const std::exception&) {
        return std::string();
    }
}

std::map<std::string, std::string> VciUtils::getConnectorInstallations(Properties& properties) {
    std::map<std::string, std::string> result;
    if (!properties.getDefunctInstallationSubroot().empty()) {
        searchConnectorInstallations(result, properties.getDefunctInstallationSubroot(), properties);
    }
    // Searched last so that, when both subroots hold the same version, the current one replaces
    // the defunct location.
    searchConnectorInstallations(result, properties.getInstallationSubroot(), properties);
    return result;
}

void VciUtils::searchConnectorInstallations(std::map<std::string, std::string>& result, const std::string& subroot,
                                            Properties& properties) {
    try {
        const std::string subrootFolder = InstallationLayout(properties.getInstallRoot(), subroot).subrootFolder();
        for (Poco::DirectoryIterator it(subrootFolder), end; it != end; ++it) {
            if (InstallationLayout::isSetAsideFolderName(it.name())) continue;
            const std::string location = properties.getInstallLocation(it.name(), subroot);
            const std::string version = installedVersion(location);
            if (!version.empty()) result[version] = location;
        }
    } catch (const std::exception&) {
        // A missing or unreadable subroot simply holds no installations.
    }
}

}  // namespace vci
