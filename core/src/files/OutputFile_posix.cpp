/*
 * Writes a file through a raw descriptor and turns a failure to create, write or close it into an
 * Error that tells lack of space apart. The descriptor is owned until close, discard or the
 * destructor gives it up, and CLOSED marks it as gone. The destructor ignores a failed close, so a
 * caller who must know calls close first.
 */
#include "files/OutputFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "vci/constants/LogTexts.h"

namespace vci {

namespace {

const char* const CANNOT_CREATE = "Couldn't create ";
const char* const CANNOT_WRITE = "Couldn't write ";
const std::intptr_t CLOSED = -1;

// A used-up quota counts as a full disk, even where the disk itself has room.
bool isLackOfSpace(int error) { return error == ENOSPC || error == EDQUOT; }

OutputFile::Error failure(const char* action, const std::string& path, int error) {
    const std::string cause = std::system_category().message(error);
    if (isLackOfSpace(error)) {
        return OutputFile::Error(action + path + ": " + NOT_ENOUGH_SPACE + " (" + cause + ")", true);
    }
    return OutputFile::Error(action + path + ": " + cause, false);
}

}  // namespace

OutputFile::OutputFile(const std::string& path) : filePath(path), handle(CLOSED) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        throw failure(CANNOT_CREATE, path, errno);
    }
    handle = fd;
}

OutputFile::OutputFile(std::intptr_t openHandle, const std::string& path) : filePath(path), handle(openHandle) {}

OutputFile::Error OutputFile::cannotCreate(const std::string& path, long systemError) {
    return failure(CANNOT_CREATE, path, static_cast<int>(systemError));
}

OutputFile::~OutputFile() {
    if (handle != CLOSED) {
        ::close(static_cast<int>(handle));
    }
}

void OutputFile::write(const char* data, std::size_t size) {
    // One call may take fewer bytes than asked: when 4096 of 10000 go out, the next round sends
    // the other 5904.
    while (size > 0) {
        const ssize_t written = ::write(static_cast<int>(handle), data, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw failure(CANNOT_WRITE, filePath, errno);
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

void OutputFile::close() {
    if (handle == CLOSED) {
        return;
    }
    const int fd = static_cast<int>(handle);
    // Cleared first, so that after a failed close the destructor does not close a number that may
    // already belong to another file.
    handle = CLOSED;
    if (::close(fd) != 0) {
        throw failure(CANNOT_WRITE, filePath, errno);
    }
}

void OutputFile::discard() noexcept {
    if (handle != CLOSED) {
        ::close(static_cast<int>(handle));
        handle = CLOSED;
    }
    ::unlink(filePath.c_str());
}

}  // namespace vci
