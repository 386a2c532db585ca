#include <windows.h>

#include <lmcons.h>
#include <shlobj.h>

#include <vector>

#include "vci/EnvironmentValue.h"
#include "vci/VciConstants.h"
#include "vci/VciUtils.h"
#include "vci/base/TextConversion.h"

namespace vci {

std::string VciUtils::getPathOfExecution() {
    // Long paths are allowed: grow the buffer until the whole name fits.
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return std::string();
        if (length < buffer.size()) {
            const std::wstring program(buffer.data(), length);
            const std::size_t separator = program.find_last_of(L"\\/");
            return separator == std::wstring::npos ? std::string() : narrow(program.substr(0, separator));
        }
        if (buffer.size() >= 32768) return std::string();
        buffer.resize(buffer.size() * 2);
    }
}

namespace {

// The profile the environment names, else the one the system keeps for the
// user: a process started without USERPROFILE would otherwise get a root
// relative to whatever folder it runs in.
std::string profileFolder() {
    const std::string named = environmentValue(ENV_USERPROFILE).value_or(std::string());
    if (!named.empty()) return named;
    wchar_t folder[MAX_PATH] = {};
    if (::SHGetFolderPathW(nullptr, CSIDL_PROFILE, nullptr, SHGFP_TYPE_CURRENT, folder) != S_OK) return std::string();
    return narrow(folder);
}

}  // namespace

// The user's local application data folder.
std::string VciUtils::getDefaultInstallationRoot() {
    return profileFolder() + "\\AppData\\Local\\" + INSTALLATION_ROOT_FOLDER;
}

std::string VciUtils::getUsername() {
    wchar_t buffer[UNLEN + 1];
    DWORD size = UNLEN + 1;
    if (!::GetUserNameW(buffer, &size) || size == 0) {
        return UNKNOWN_USER_NAME;
    }
    // The size counts the terminating NUL.
    std::string name = narrow(std::wstring(buffer, size - 1));
    for (char& c : name) {
        if (c == ' ') c = '_';
    }
    return name;
}

}  // namespace vci
