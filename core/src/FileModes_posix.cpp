#include "FileModes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "ArchivePaths.h"

namespace vci {

namespace {

const char* const CANNOT_SET_MODE = "Couldn't set the permissions of: ";

// Offset of the external attributes in a central directory record; the zip
// library keeps them private but hands out the raw record.
const std::size_t EXTERNAL_ATTRIBUTES_OFFSET = 38;
const int UNIX_MODE_SHIFT = 16;
// Only the permission bits: an archive never grants setuid, setgid or sticky.
const mode_t PERMISSION_BITS = 0777;

std::uint32_t externalAttributes(const Poco::Zip::ZipFileInfo& info) {
    const std::string record = info.createHeader();
    if (record.size() < EXTERNAL_ATTRIBUTES_OFFSET + 4) {
        return 0;
    }
    std::uint32_t value = 0;
    for (int index = 3; index >= 0; --index) {
        value = (value << 8) | static_cast<unsigned char>(record[EXTERNAL_ATTRIBUTES_OFFSET + index]);
    }
    return value;
}

void setMode(const std::string& path, mode_t mode) {
    // The file was just written by us; a link put in its place is not followed.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        throw std::runtime_error(CANNOT_SET_MODE + path);
    }
    const int result = ::fchmod(fd, mode);
    ::close(fd);
    if (result != 0) {
        throw std::runtime_error(CANNOT_SET_MODE + path);
    }
}

}  // namespace

void FileModes::restore(const Poco::Zip::ZipArchive& archive, const Poco::Zip::Decompress::ZipMapping& written,
                        const std::string& destination) {
    for (auto info = archive.fileInfoBegin(); info != archive.fileInfoEnd(); ++info) {
        if (written.find(info->first) == written.end()) {
            continue;
        }
        const mode_t unixMode = static_cast<mode_t>(externalAttributes(info->second) >> UNIX_MODE_SHIFT);
        // Archives made without Unix attributes (on Windows, say) leave the
        // type bits empty; their files keep the mode they were written with.
        if ((unixMode & S_IFMT) != S_IFREG) {
            continue;
        }
        setMode(ArchivePaths::checkedTarget(destination, info->first), unixMode & PERMISSION_BITS);
    }
}

}  // namespace vci
