#include "files/TreeRemover.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include <Poco/Exception.h>

namespace vci {

namespace {

const char* const MOVED_AWAY = "Folder moved away while it was being removed";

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

class Descriptor {
public:
    explicit Descriptor(int fd) : fd(fd) {}
    ~Descriptor() { ::close(fd); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd; }
    void reset(int other) {
        ::close(fd);
        fd = other;
    }

private:
    int fd;
};

// One folder on the way down: the folders in it still to be removed, and who
// it is, to know it again when the walk comes back up to it.
struct Level {
    std::string name;
    std::string path;
    dev_t device;
    ino_t inode;
    std::vector<std::string> subfolders;
};

// Removes the files and links in the open folder and keeps its subfolders for later.
Level enter(int folderFd, const std::string& name, const std::string& path) {
    Level level{name, path, 0, 0, {}};
    struct stat own {};
    if (::fstat(folderFd, &own) != 0) throwFileError(errno, path);
    level.device = own.st_dev;
    level.inode = own.st_ino;

    // A duplicate shares the reading position: the listing starts from the top.
    const int listing = ::fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
    if (listing < 0) throwFileError(errno, path);
    ::lseek(listing, 0, SEEK_SET);
    DIR* folder = ::fdopendir(listing);
    if (folder == nullptr) {
        const int error = errno;
        ::close(listing);
        throwFileError(error, path);
    }
    std::vector<std::string> names;
    errno = 0;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string entryName = entry->d_name;
        if (entryName != "." && entryName != "..") names.push_back(entryName);
    }
    const int listError = errno;
    ::closedir(folder);
    if (listError != 0) throwFileError(listError, path);

    for (const std::string& entryName : names) {
        struct stat status {};
        if (::fstatat(folderFd, entryName.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            throwFileError(errno, path + "/" + entryName);
        }
        if (S_ISDIR(status.st_mode)) {
            level.subfolders.push_back(entryName);
        } else if (::unlinkat(folderFd, entryName.c_str(), 0) != 0) {
            throwFileError(errno, path + "/" + entryName);
        }
    }
    return level;
}

// Takes the folder one level at a time through descriptors opened without
// following links, so a folder swapped for a link cannot lead the removal
// anywhere else. Only the folder being emptied is held open, and the walk goes
// back up through "..", checked to be the folder it came down from: no depth
// runs out of descriptors, and no path grows past what the system takes.
void emptyTree(int top, const std::string& topPath) {
    Descriptor current(top);
    std::vector<Level> levels;
    levels.push_back(enter(current.get(), std::string(), topPath));
    while (true) {
        if (!levels.back().subfolders.empty()) {
            const std::string name = std::move(levels.back().subfolders.back());
            levels.back().subfolders.pop_back();
            const std::string path = levels.back().path + "/" + name;
            const int child = ::openat(current.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child < 0) throwFileError(errno, path);
            current.reset(child);
            levels.push_back(enter(child, name, path));
            continue;
        }
        if (levels.size() == 1) return;
        const Level done = std::move(levels.back());
        levels.pop_back();
        const int parent = ::openat(current.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (parent < 0) throwFileError(errno, levels.back().path);
        current.reset(parent);
        struct stat status {};
        if (::fstat(parent, &status) != 0) throwFileError(errno, levels.back().path);
        if (status.st_dev != levels.back().device || status.st_ino != levels.back().inode) {
            throw Poco::FileException(MOVED_AWAY, done.path);
        }
        if (::unlinkat(parent, done.name.c_str(), AT_REMOVEDIR) != 0) throwFileError(errno, done.path);
    }
}

}  // namespace

void TreeRemover::emptyFolder(std::intptr_t folderHandle, const std::string& path) {
    const int own = ::fcntl(static_cast<int>(folderHandle), F_DUPFD_CLOEXEC, 0);
    if (own < 0) {
        throwFileError(errno, path);
    }
    emptyTree(own, path);
}

void TreeRemover::removeTree(const std::string& path) {
    struct stat status {};
    if (::fstatat(AT_FDCWD, path.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        throwFileError(errno, path);
    }
    if (!S_ISDIR(status.st_mode)) {
        if (::unlinkat(AT_FDCWD, path.c_str(), 0) != 0) throwFileError(errno, path);
        return;
    }
    const int folderFd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folderFd < 0) {
        throwFileError(errno, path);
    }
    emptyTree(folderFd, path);
    if (::unlinkat(AT_FDCWD, path.c_str(), AT_REMOVEDIR) != 0) {
        throwFileError(errno, path);
    }
}

}  // namespace vci
