#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "vci/InstallerLockFile.h"
#include "vci/VciConstants.h"

namespace vci {

namespace {

const char OPEN_FAILED[] = "Couldn't open the installation lock file ";
const char NOT_OWN_FILE[] = "Refusing an installation lock file that is not a regular file of the user's own: ";
const char LOCK_FAILED[] = "Couldn't lock the installation lock file ";

bool sameFile(int first, int second) {
    struct stat a {};
    struct stat b {};
    return ::fstat(first, &a) == 0 && ::fstat(second, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

// Anyone who can write the root could plant something at the lock's name: a
// link is never followed, a pipe cannot block the open, and only a regular file
// of the user's own is used. The handle is close-on-exec so that the connector
// and the other programs started during the run do not keep the lock alive.
InstallerLockFile::NativeHandle InstallerLockFile::openLockFile(const std::string& lockPath) {
    const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) {
        throw std::runtime_error(OPEN_FAILED + lockPath + ": " + std::strerror(errno));
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
        ::close(fd);
        throw std::runtime_error(NOT_OWN_FILE + lockPath);
    }
    return fd;
}

void InstallerLockFile::closeHandle(NativeHandle handle) {
    if (handle != NO_HANDLE) ::close(static_cast<int>(handle));
}

bool InstallerLockFile::tryLock() {
    if (held) return true;
    int result;
    do {
        result = ::flock(static_cast<int>(fileHandle), LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result == 0) {
        held = true;
        return true;
    }
    if (errno == EWOULDBLOCK) return false;
    throw std::runtime_error(LOCK_FAILED + lockPath + ": " + std::strerror(errno));
}

// The descriptor passed on carries the lock: it stays held across the hand-over.
void InstallerLockFile::prepareHandOver() {}

void InstallerLockFile::finishHandOver(long /*successorProcessId*/) {}

bool InstallerLockFile::adopt(NativeHandle inherited) {
    if (inherited < 0 || inherited > INT32_MAX || inherited == fileHandle) return false;
    const int fd = static_cast<int>(inherited);
    if (::fcntl(fd, F_GETFD) < 0 || !sameFile(fd, static_cast<int>(fileHandle))) return false;
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    // Locking again through the inherited open file succeeds at once when the
    // lock is held through it; when someone else holds it, the handle is not a
    // hand-over of the lock and is dropped.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    closeHandle(fileHandle);
    fileHandle = fd;
    held = true;
    return true;
}

// Runs at start-up, before any other thread exists, so changing the environment
// is safe here.
InstallerLockFile::NativeHandle InstallerLockFile::takeHandedOverHandle() {
    const char* value = std::getenv(ENV_INSTALLER_LOCK);
    if (value == nullptr) return NO_HANDLE;
    char* end = nullptr;
    errno = 0;
    const long long number = std::strtoll(value, &end, 10);
    const bool valid = *value != '\0' && *end == '\0' && errno == 0 && number >= 0 && number <= INT32_MAX;
    ::unsetenv(ENV_INSTALLER_LOCK);
    return valid ? number : NO_HANDLE;
}

}  // namespace vci
