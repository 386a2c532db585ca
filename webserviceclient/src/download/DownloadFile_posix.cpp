#include "download/DownloadFile.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include <Poco/Exception.h>

namespace vci {

DownloadFile::DownloadFile(const std::string& path, bool append) : path(path) {
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC);
    int descriptor;
    do {
        descriptor = ::open(path.c_str(), flags, 0666);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) throw Poco::OpenFileException(path, std::strerror(errno));
    handle = descriptor;
    open = true;
}

DownloadFile::~DownloadFile() {
    if (open) ::close(static_cast<int>(handle));
}

void DownloadFile::write(const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t count = ::write(static_cast<int>(handle), data, size);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) throw Poco::WriteFileException(path, count < 0 ? std::strerror(errno) : "nothing written");
        data += count;
        size -= static_cast<std::size_t>(count);
    }
}

void DownloadFile::close() {
    if (!open) return;
    open = false;
    if (::close(static_cast<int>(handle)) != 0 && errno != EINTR) {
        throw Poco::WriteFileException(path, std::strerror(errno));
    }
}

}  // namespace vci
