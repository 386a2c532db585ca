#include "vci/InstallationLayout.h"

#include <algorithm>

#include "vci/PlatformProfile.h"
#include "vci/VciConstants.h"

namespace vci {

InstallationLayout::InstallationLayout(std::string root, std::string subroot)
    : installRoot(std::move(root)), installSubroot(std::move(subroot)) {}

const std::string& InstallationLayout::root() const { return installRoot; }

const std::string& InstallationLayout::subroot() const { return installSubroot; }

std::string InstallationLayout::subrootFolder() const { return join(installRoot, installSubroot); }

std::string InstallationLayout::versionFolder(const std::string& folderName) const {
    return join(subrootFolder(), folderName);
}

std::string InstallationLayout::versionFolderName(const std::string& versionNumbers) {
    return VERSION_FOLDER_PREFIX + versionNumbers;
}

std::string InstallationLayout::stagingFolderName(const std::string& folderName) {
    return SET_ASIDE_PREFIX + folderName + STAGING_SUFFIX;
}

std::string InstallationLayout::retiredFolderName(const std::string& folderName) {
    return SET_ASIDE_PREFIX + folderName + RETIRED_SUFFIX;
}

bool InstallationLayout::isSetAsideFolderName(const std::string& name) {
    const auto endsWith = [&name](const std::string& suffix) {
        return name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
    };
    return name.rfind(SET_ASIDE_PREFIX, 0) == 0 && (endsWith(STAGING_SUFFIX) || endsWith(RETIRED_SUFFIX));
}

std::string InstallationLayout::join(const std::string& left, const std::string& right) {
    return left + platform::PATH_SEPARATOR + right;
}

std::string InstallationLayout::installerFolder(const std::string& installation) {
    return join(installation, INSTALLER_FOLDER);
}

std::string InstallationLayout::propsFolder(const std::string& tree) { return join(tree, PROPS_FOLDER); }

std::string InstallationLayout::propertiesFile() { return join(PROPS_FOLDER, PROPERTIES_FILE); }

std::string InstallationLayout::programFolder(const std::string& tree) {
    return join(join(tree, BIN_FOLDER), platform::PLATFORM_TAG);
}

std::string InstallationLayout::hooksBundleFolder(const std::string& programFolder) {
    std::string bundlePath = HOOKS_BUNDLE_PATH;
    std::replace(bundlePath.begin(), bundlePath.end(), '/', platform::PATH_SEPARATOR[0]);
    return join(programFolder, bundlePath);
}

std::string InstallationLayout::pendingRecord(const std::string& metadataFolder) {
    return join(metadataFolder, UPDATE_PENDING_FILE);
}

}  // namespace vci
