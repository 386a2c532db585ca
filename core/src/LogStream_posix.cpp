#include "LogStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vci {

// The log usually lives in the shared temporary directory under a name anyone can
// predict, so another user could plant a link or a file there first: never follow
// a link, and write only into a regular file of our own.
std::FILE* LogStream::openForAppend(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
        ::close(fd);
        return nullptr;
    }
    std::FILE* stream = ::fdopen(fd, "a");
    if (stream == nullptr) ::close(fd);
    return stream;
}

}  // namespace vci
