/*
 * Finds the installation root by walking up from the loaded bundle's own file, falling back to the
 * working directory when that file is unknown.
 */
#include "BundleLocation.h"

#include <filesystem>
#include <iterator>

#include "vci/VciConstants.h"

namespace sampleconnector {

std::string bundleInstallationRoot() {
    const std::string bundle = loadedBundleFile();
    if (bundle.empty()) {
        return ".";
    }
    // <root>/bin/<platform>/<hook bundle path>/<bundle>
    const std::filesystem::path bundleFolder(vci::HOOKS_BUNDLE_PATH);
    // The 2 covers bin and the platform folder: a two-part bundle path such as a/b gives four
    // steps.
    const auto levels = std::distance(bundleFolder.begin(), bundleFolder.end()) + 2;
    std::filesystem::path path = std::filesystem::absolute(std::filesystem::u8path(bundle)).parent_path();
    for (auto level = levels; level > 0; --level) {
        path = path.parent_path();
    }
    return path.u8string();
}

}  // namespace sampleconnector
