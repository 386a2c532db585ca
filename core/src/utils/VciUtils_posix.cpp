#include <pwd.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <vector>

#include "vci/VciConstants.h"
#include "vci/VciUtils.h"

namespace vci {

namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

}  // namespace

std::string VciUtils::getPathOfExecution() {
    std::vector<char> buffer(PATH_MAX + 1, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size() - 1) return std::string();
    const std::string program(buffer.data(), static_cast<std::size_t>(length));
    const std::size_t slash = program.find_last_of('/');
    return slash == std::string::npos ? std::string() : program.substr(0, slash);
}

// The per-user data folder of the desktop conventions.
std::string VciUtils::getDefaultInstallationRoot() {
    std::string dataHome = environment(ENV_XDG_DATA_HOME);
    if (dataHome.empty()) dataHome = environment(ENV_HOME) + "/.local/share";
    return dataHome + "/" + INSTALLATION_ROOT_FOLDER;
}

std::string VciUtils::getUsername() {
    struct passwd entry {};
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        found->pw_name == nullptr) {
        return UNKNOWN_USER_NAME;
    }
    std::string name = found->pw_name;
    for (char& c : name) {
        if (c == ' ') c = '_';
    }
    return name;
}

}  // namespace vci
