#include "archive/ArchiveFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

namespace vci {

namespace {

const char* const CANNOT_READ = "Couldn't read ";

}  // namespace

ArchiveFile::ArchiveFile(const std::string& path) : filePath(path), handle(-1) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status {};
    if (fd < 0 || ::fstat(fd, &status) != 0) {
        if (fd >= 0) ::close(fd);
        throw std::runtime_error(CANNOT_OPEN + path);
    }
    handle = fd;
    length = static_cast<std::uint64_t>(status.st_size);
    // Entries are read mostly front to back; a larger read-ahead keeps the disk busy.
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
}

ArchiveFile::~ArchiveFile() { ::close(static_cast<int>(handle)); }

std::size_t ArchiveFile::readAt(std::uint64_t offset, char* buffer, std::size_t count) const {
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got = ::pread(static_cast<int>(handle), buffer + done, count - done,
                                    static_cast<off_t>(offset + done));
        if (got < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error(CANNOT_READ + filePath + ": " + std::system_category().message(errno));
        }
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

}  // namespace vci
