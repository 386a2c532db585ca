#include "BundleLocation.h"

#include <dlfcn.h>

#include <filesystem>

namespace sampleconnector {

std::string bundleInstallationRoot() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&bundleInstallationRoot), &info) == 0 || info.dli_fname == nullptr) {
        return ".";
    }
    // <root>/bin/<platform>/vespraconnector_installer_plugins/installerhooks/
    // vespraconnector/installerhooksbundle/<bundle>
    std::filesystem::path path = std::filesystem::absolute(info.dli_fname).parent_path();
    for (int level = 0; level < 6; ++level) {
        path = path.parent_path();
    }
    return path.string();
}

}  // namespace sampleconnector
