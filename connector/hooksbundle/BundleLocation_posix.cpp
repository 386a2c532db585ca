/*
 * Asks the dynamic linker which loaded object contains this function's address and returns that
 * object's path.
 */
#include "BundleLocation.h"

#include <dlfcn.h>

namespace sampleconnector {

std::string loadedBundleFile() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&loadedBundleFile), &info) == 0 || info.dli_fname == nullptr) {
        return std::string();
    }
    return info.dli_fname;
}

}  // namespace sampleconnector
