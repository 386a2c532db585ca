#include "vci/TemporarySpace.h"

#include <windows.h>

#include <stdexcept>

#include "vci/base/TextConversion.h"

namespace vci {

namespace {

constexpr int ATTEMPTS = 8;

}  // namespace

// The temporary directory is the user's own here, so a folder made in it is
// private by the permissions it inherits. CreateDirectoryW fails on a name that
// is taken: then another random name is tried.
std::string TemporarySpace::createLastingFolder(const std::string& namePrefix) {
    for (int attempt = 1;; ++attempt) {
        const std::string folder = lastingPath(namePrefix);
        if (::CreateDirectoryW(widen(folder).c_str(), nullptr)) {
            return folder;
        }
        const DWORD error = ::GetLastError();
        if (error != ERROR_ALREADY_EXISTS || attempt == ATTEMPTS) {
            throw std::runtime_error(folder + " (error " + std::to_string(error) + ")");
        }
    }
}

}  // namespace vci
