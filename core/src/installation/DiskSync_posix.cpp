#include "vci/DiskSync.h"

#include <fcntl.h>
#include <unistd.h>

#include <Poco/File.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

namespace vci {

namespace {

const char* const CANNOT_SYNC = "Couldn't write to the disk: ";

void syncPath(const std::string& path, int flags) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | flags);
    if (fd < 0) throw std::runtime_error(CANNOT_SYNC + path + ": " + std::system_category().message(errno));
    int result;
    do {
        result = ::fsync(fd);
    } while (result != 0 && errno == EINTR);
    const int error = errno;
    ::close(fd);
    if (result != 0) throw std::runtime_error(CANNOT_SYNC + path + ": " + std::system_category().message(error));
}

}  // namespace

void DiskSync::syncFile(const std::string& path) { syncPath(path, 0); }

// syncfs writes out every file and folder of the file system the folder is on,
// and reports a failed write-back on it that nobody was told of yet.
void DiskSync::syncTree(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_DIRECTORY);
    if (fd < 0) throw std::runtime_error(CANNOT_SYNC + folder + ": " + std::system_category().message(errno));
    const int result = ::syncfs(fd);
    const int error = errno;
    ::close(fd);
    if (result != 0) throw std::runtime_error(CANNOT_SYNC + folder + ": " + std::system_category().message(error));
}

std::future<void> DiskSync::startTreeSync(const std::string& folder) {
    return std::async(std::launch::async, [folder] {
        try {
            syncTree(folder);
        } catch (const std::exception&) {
        }
    });
}

void DiskSync::syncFolder(const std::string& path) { syncPath(path, O_DIRECTORY); }

void DiskSync::moveOver(const std::string& from, const std::string& to) { Poco::File(from).renameTo(to); }

}  // namespace vci
