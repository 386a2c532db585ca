#pragma once

// The few Windows helpers the sample connector's program, launcher and hook
// provider share; each of them links nothing of the installer but its base
// library.

#include <windows.h>

#include <filesystem>
#include <string>

namespace sampleconnector::windows {

// The running program's own file.
inline std::filesystem::path ownFile() {
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, &name[0], static_cast<DWORD>(name.size()));
        if (length == 0) {
            return std::filesystem::path();
        }
        if (length < name.size()) {
            name.resize(length);
            return std::filesystem::path(name);
        }
        name.resize(name.size() * 2);
    }
}

}  // namespace sampleconnector::windows
