#include "tempspace/PrivateFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "files/TreeRemover.h"

// A run holds its folders with a shared lock on the folder itself; a folder that
// can be locked exclusively is held by no living run. The lock goes with the
// process, so a folder of a killed run becomes stale by itself.

namespace vci {

namespace {

std::string joined(const std::string& parent, const std::string& name) {
    return !parent.empty() && parent.back() == '/' ? parent + name : parent + "/" + name;
}

int openFolder(const std::string& path) { return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }

int openChild(int parentHandle, const std::string& name) {
    return ::openat(parentHandle, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

bool isOwnFolder(int handle) {
    struct stat status {};
    return ::fstat(handle, &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::geteuid() &&
           status.st_nlink > 0;
}

// Whether `name` in the parent still is the folder we hold: a folder that was
// removed, or renamed away, must not be filled or taken for ours.
bool nameStillMeans(int parentHandle, const std::string& name, int handle) {
    struct stat byName {};
    struct stat held {};
    return ::fstatat(parentHandle, name.c_str(), &byName, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(handle, &held) == 0 &&
           held.st_nlink > 0 && byName.st_dev == held.st_dev && byName.st_ino == held.st_ino;
}

bool lockShared(int handle) {
    int result;
    do {
        result = ::flock(handle, LOCK_SH);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

// Empties the folder through its own descriptor and then removes the name, if
// the name still means that folder.
bool removeHeld(int parentHandle, const std::string& name, int handle, const std::string& path) {
    try {
        TreeRemover::emptyFolder(handle, path);
    } catch (const std::exception&) {
        return false;
    }
    return nameStillMeans(parentHandle, name, handle) && ::unlinkat(parentHandle, name.c_str(), AT_REMOVEDIR) == 0;
}

}  // namespace

PrivateFolder::PrivateFolder(std::string parent, std::string name, NativeHandle parentHandle, NativeHandle handle)
    : folderPath(joined(parent, name)), folderName(std::move(name)), parentHandle(parentHandle), handle(handle) {}

PrivateFolder::~PrivateFolder() { close(); }

void PrivateFolder::close() {
    if (handle >= 0) ::close(static_cast<int>(handle));
    if (parentHandle >= 0) ::close(static_cast<int>(parentHandle));
    handle = -1;
    parentHandle = -1;
}

std::unique_ptr<PrivateFolder> PrivateFolder::create(const std::string& parent, const std::string& prefix) {
    // A sweep of another run may take a brand-new folder for stale before we hold
    // it; then we make another one.
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::string pattern = joined(parent, prefix + "XXXXXX");
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("Couldn't create a temporary folder in " + parent + ": " + std::strerror(errno));
        }
        const std::string name = pattern.substr(pattern.size() - prefix.size() - 6);
        std::unique_ptr<PrivateFolder> folder = adopt(parent, name);
        if (folder) return folder;
    }
    throw std::runtime_error("Couldn't keep a temporary folder in " + parent);
}

std::unique_ptr<PrivateFolder> PrivateFolder::adopt(const std::string& parent, const std::string& name) {
    const int parentHandle = openFolder(parent);
    if (parentHandle < 0) return nullptr;
    const int handle = openChild(parentHandle, name);
    if (handle < 0 || !isOwnFolder(handle) || !lockShared(handle) || !nameStillMeans(parentHandle, name, handle)) {
        if (handle >= 0) ::close(handle);
        ::close(parentHandle);
        return nullptr;
    }
    return std::unique_ptr<PrivateFolder>(new PrivateFolder(parent, name, parentHandle, handle));
}

bool PrivateFolder::removeIfUnused() {
    if (handle < 0) return false;
    // On Linux a refused conversion drops the shared lock too; we are letting go
    // of the folder anyway.
    const int parent = static_cast<int>(parentHandle);
    const int own = static_cast<int>(handle);
    const bool removed = ::flock(own, LOCK_EX | LOCK_NB) == 0 && removeHeld(parent, folderName, own, folderPath);
    close();
    return removed;
}

bool PrivateFolder::removeIfEmpty() {
    if (handle < 0) return false;
    const int parent = static_cast<int>(parentHandle);
    const bool removed = nameStillMeans(parent, folderName, static_cast<int>(handle)) &&
                         ::unlinkat(parent, folderName.c_str(), AT_REMOVEDIR) == 0;
    close();
    return removed;
}

bool PrivateFolder::removeIfStale(const std::string& parent, const std::string& name) {
    const int parentHandle = openFolder(parent);
    if (parentHandle < 0) return false;
    const int handle = openChild(parentHandle, name);
    bool removed = false;
    if (handle >= 0 && isOwnFolder(handle) && ::flock(handle, LOCK_EX | LOCK_NB) == 0) {
        removed = removeHeld(parentHandle, name, handle, joined(parent, name));
    }
    if (handle >= 0) ::close(handle);
    ::close(parentHandle);
    return removed;
}

std::vector<std::string> PrivateFolder::namesIn(const std::string& parent, const std::string& prefix) {
    std::vector<std::string> names;
    DIR* folder = ::opendir(parent.c_str());
    if (folder == nullptr) return names;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0) names.push_back(name);
    }
    ::closedir(folder);
    return names;
}

}  // namespace vci
