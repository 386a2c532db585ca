#include "BundleLibrary.h"

#include <dlfcn.h>

#include "servicefw/FrameworkException.h"

namespace servicefw {
namespace detail {

BundleLibrary::BundleLibrary(const std::string& path) {
    // Local binding keeps one bundle's symbols from resolving another's.
    handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = dlerror();
        throw FrameworkException("Cannot load bundle " + path + ": " + (reason ? reason : "unknown error"));
    }
}

BundleLibrary::~BundleLibrary() {
    dlclose(handle);
}

void* BundleLibrary::findSymbol(const char* name) const {
    return dlsym(handle, name);
}

}  // namespace detail
}  // namespace servicefw
