/*
 * Looks up the module that contains this function's own address and returns its path as UTF-8, or
 * an empty string on failure.
 */
#include "BundleLocation.h"

#include <windows.h>

#include <filesystem>

namespace sampleconnector {

std::string loadedBundleFile() {
    HMODULE module = nullptr;
    // The reference count stays unchanged, so the handle needs no matching FreeLibrary.
    if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              reinterpret_cast<LPCWSTR>(&loadedBundleFile), &module)) {
        return std::string();
    }
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(module, &name[0], static_cast<DWORD>(name.size()));
        if (length == 0) {
            return std::string();
        }
        // A length equal to the buffer size means a truncated name, so the buffer doubles.
        if (length < name.size()) {
            name.resize(length);
            return std::filesystem::path(name).u8string();
        }
        name.resize(name.size() * 2);
    }
}

}  // namespace sampleconnector
