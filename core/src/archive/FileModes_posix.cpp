#include "archive/FileModes.h"

#include <sys/stat.h>

#include <stdexcept>
#include <string>

namespace vci {

namespace {

const char* const CANNOT_SET_MODE = "Couldn't set the permissions of: ";
const int UNIX_MODE_SHIFT = 16;
// Only the permission bits: an archive never grants setuid, setgid or sticky.
const mode_t PERMISSION_BITS = 0777;

}  // namespace

void FileModes::apply(const OutputFile& file, std::uint32_t externalAttributes) {
    const mode_t unixMode = static_cast<mode_t>(externalAttributes >> UNIX_MODE_SHIFT);
    // Archives made without Unix attributes (on Windows, say) leave the type
    // bits empty; their files keep the mode they were written with.
    if ((unixMode & S_IFMT) != S_IFREG) {
        return;
    }
    // Set through the handle the file was written by, so nothing put in its
    // place meanwhile is touched.
    if (::fchmod(static_cast<int>(file.nativeHandle()), unixMode & PERMISSION_BITS) != 0) {
        throw std::runtime_error(CANNOT_SET_MODE + file.path());
    }
}

}  // namespace vci
