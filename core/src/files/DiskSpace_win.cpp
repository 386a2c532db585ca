#include "files/DiskSpace.h"

#include <windows.h>

#include <stdexcept>
#include <system_error>

#include "vci/base/TextConversion.h"

namespace vci {

namespace {

const char* const CANNOT_ASK = "Couldn't read the free space of: ";

}  // namespace

std::uint64_t DiskSpace::available(const std::string& existingFolder) {
    // The space free to this user, which quotas may make less than the disk's.
    ULARGE_INTEGER freeToCaller{};
    if (!::GetDiskFreeSpaceExW(widen(existingFolder).c_str(), &freeToCaller, nullptr, nullptr)) {
        const DWORD error = ::GetLastError();
        throw std::runtime_error(CANNOT_ASK + existingFolder + ": " +
                                 std::system_category().message(static_cast<int>(error)));
    }
    return freeToCaller.QuadPart;
}

}  // namespace vci
