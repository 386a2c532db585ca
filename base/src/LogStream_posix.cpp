#include "vci/base/LogStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vci {

// The log usually lives in the shared temporary directory under a name anyone can
// predict, so another user could plant a link, a FIFO or a file there first: never
// follow a link, never wait for a FIFO's reader, and write only into a regular
// file of our own.
std::FILE* LogStream::openForAppend(const std::string& path, bool& refused) {
    refused = false;
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) {
        struct stat planted {};
        refused = ::lstat(path.c_str(), &planted) == 0;
        return nullptr;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
        ::close(fd);
        refused = true;
        return nullptr;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    std::FILE* stream = ::fdopen(fd, "a");
    if (stream == nullptr) ::close(fd);
    return stream;
}

}  // namespace vci
