#include <sys/stat.h>

#include <cerrno>
#include <stdexcept>

#include "hooks/HooksPlatform.h"
#include "vci/VciUtils.h"

namespace vci {

namespace {
constexpr char UPDATE_PATH_FAILED[] = "error updating dll path: ";
}

// There is no process-wide library search folder to set: bundles find their
// libraries through their own run path. What remains is refusing a folder
// that is not there, as the Windows call does.
void VciUtils::updateSharedLibraryPath(const std::string& dir) {
    struct stat info {};
    if (stat(dir.c_str(), &info) != 0) {
        throw std::runtime_error(UPDATE_PATH_FAILED + std::to_string(errno));
    }
    if (!S_ISDIR(info.st_mode)) {
        throw std::runtime_error(UPDATE_PATH_FAILED + std::to_string(ENOTDIR));
    }
}

namespace detail {

// No short names on this platform.
std::string hooksLibraryFolderForm(const std::string& folder) {
    return folder;
}

}  // namespace detail
}  // namespace vci
