#include "files/DiskSpace.h"

#include <sys/statvfs.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

namespace vci {

namespace {

const char* const CANNOT_ASK = "Couldn't read the free space of: ";

}  // namespace

std::uint64_t DiskSpace::available(const std::string& existingFolder) {
    struct statvfs status {};
    if (::statvfs(existingFolder.c_str(), &status) != 0) {
        throw std::runtime_error(CANNOT_ASK + existingFolder + ": " + std::system_category().message(errno));
    }
    // f_bavail leaves out the blocks reserved for the superuser, which the
    // installer, running as the user, cannot use.
    return static_cast<std::uint64_t>(status.f_bavail) * static_cast<std::uint64_t>(status.f_frsize);
}

}  // namespace vci
