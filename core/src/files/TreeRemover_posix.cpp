#include "files/TreeRemover.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include <Poco/Exception.h>
#include <Poco/File.h>

namespace vci {

namespace {

// A folder in use is just an error here: nothing is retried.
[[noreturn]] void throwFileError(int error, const std::string& path) {
    switch (error) {
        case ENOENT:
            throw Poco::FileNotFoundException(path, error);
        case EACCES:
        case EPERM:
            throw Poco::FileAccessDeniedException(path, error);
        case EROFS:
            throw Poco::FileReadOnlyException(path, error);
        case ENOTEMPTY:
        case EEXIST:
            throw Poco::DirectoryNotEmptyException(path, error);
        default:
            throw Poco::FileException(std::strerror(error), path, error);
    }
}

void removeEntryAt(int parentFd, const std::string& name, const std::string& path);

// Works through descriptors opened without following links, so a folder swapped
// for a link while we are inside cannot lead the removal anywhere else.
void removeContents(int folderFd, const std::string& path) {
    DIR* folder = ::fdopendir(folderFd);
    if (folder == nullptr) {
        const int error = errno;
        ::close(folderFd);
        throwFileError(error, path);
    }
    std::vector<std::string> names;
    errno = 0;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    const int listError = errno;
    try {
        if (listError != 0) {
            throwFileError(listError, path);
        }
        for (const std::string& name : names) {
            removeEntryAt(::dirfd(folder), name, path + "/" + name);
        }
    } catch (...) {
        ::closedir(folder);
        throw;
    }
    ::closedir(folder);
}

void removeEntryAt(int parentFd, const std::string& name, const std::string& path) {
    struct stat status {};
    if (::fstatat(parentFd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        throwFileError(errno, path);
    }
    if (S_ISDIR(status.st_mode)) {
        const int folderFd = ::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (folderFd < 0) {
            throwFileError(errno, path);
        }
        removeContents(folderFd, path);
        if (::unlinkat(parentFd, name.c_str(), AT_REMOVEDIR) != 0) {
            throwFileError(errno, path);
        }
    } else if (::unlinkat(parentFd, name.c_str(), 0) != 0) {
        throwFileError(errno, path);
    }
}

}  // namespace

void TreeRemover::emptyFolder(std::intptr_t folderHandle, const std::string& path) {
    const int own = ::fcntl(static_cast<int>(folderHandle), F_DUPFD_CLOEXEC, 0);
    if (own < 0) {
        throwFileError(errno, path);
    }
    // A duplicate shares the reading position: start the listing from the top.
    ::lseek(own, 0, SEEK_SET);
    removeContents(own, path);
}

void TreeRemover::removeTree(const std::string& path) {
    removeEntryAt(AT_FDCWD, path, path);
}

}  // namespace vci
