#include "vci/VciUtils.h"

#include <fstream>
#include <stdexcept>

#include <Poco/DirectoryIterator.h>
#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Path.h>

#include "vci/FileStreams.h"
#include "vci/InstallationLayout.h"
#include "vci/PlatformProfile.h"
#include "vci/Properties.h"
#include "vci/TemporarySpace.h"
#include "vci/VciConstants.h"

namespace vci {

namespace {

constexpr const char* NO_PROPERTIES_FOLDER = "Couldn't find properties file";
constexpr const char* INVALID_PROPERTIES_LINE = "Invalid or missing key in properties file: ";

// Plain scanning rather than a regular expression: the library's matcher recurses
// once per character and overflows the stack on a line of some ten thousand.
std::string trim(const std::string& text) {
    const char* const whitespace = " \t\n\v\f\r";
    const std::string::size_type first = text.find_first_not_of(whitespace);
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(whitespace) - first + 1);
}

bool isDirectory(const std::string& path) {
    try {
        Poco::File file(path);
        return file.exists() && file.isDirectory();
    } catch (const Poco::Exception&) {
        return false;
    }
}

}  // namespace

std::string VciUtils::getRootOfExecution() {
    const std::string programFolder = getPathOfExecution();
    if (programFolder.empty()) return std::string();
    Poco::Path path(programFolder);
    path.makeDirectory();
    for (int level = 0; level < 2 && path.depth() > 0; ++level) path.popDirectory();
    std::string root = path.toString();
    if (root.size() > 1 && root.back() == Poco::Path::separator()) root.pop_back();
    return root;
}

// Inside the run's own folder, so that nobody else can have made it first and
// it goes with the run.
std::string VciUtils::getDefaultDownloadRoot() { return TemporarySpace::freshPath(DOWNLOAD_FOLDER_PREFIX); }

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
    std::ifstream input;
    FileStreams::openForReading(input, InstallationLayout::join(folder, fileName), std::ios::in);
    if (!input) return result;

    std::string line;
    while (std::getline(input, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string trimmed = trim(line);
        if (trimmed.empty() || trimmed.front() == '#') continue;
        // The key runs up to the last "=" that has something before it.
        const std::string::size_type equals = trimmed.rfind('=');
        if (equals == std::string::npos || equals == 0) {
            throw std::invalid_argument(std::string(INVALID_PROPERTIES_LINE) + "(" + trimmed + ")");
        }
        result[trimmed.substr(0, equals)] = trimmed.substr(equals + 1);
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
