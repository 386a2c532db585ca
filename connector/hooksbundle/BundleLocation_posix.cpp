#include "BundleLocation.h"

#include <dlfcn.h>

#include <filesystem>
#include <iterator>

#include "vci/VciConstants.h"

namespace sampleconnector {

std::string bundleInstallationRoot() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&bundleInstallationRoot), &info) == 0 || info.dli_fname == nullptr) {
        return ".";
    }
    // <root>/bin/<platform>/<hook bundle path>/<bundle>
    const std::filesystem::path bundleFolder(vci::HOOKS_BUNDLE_PATH);
    const auto levels = std::distance(bundleFolder.begin(), bundleFolder.end()) + 2;
    std::filesystem::path path = std::filesystem::absolute(info.dli_fname).parent_path();
    for (auto level = levels; level > 0; --level) {
        path = path.parent_path();
    }
    return path.string();
}

}  // namespace sampleconnector
