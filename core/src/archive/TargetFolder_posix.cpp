/*
 * Works relative to a descriptor of the destination, opened once by the constructor, so folders
 * and files are reached through it and not by looking up the destination's path again. Links in
 * the last place of a path are refused by both makeFolder and createFile; the folders above must
 * have gone through makeFolders first.
 */
#include "archive/TargetFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include <Poco/File.h>

#include "vci/constants/LogTexts.h"

namespace vci {

namespace {

const char* const CANNOT_OPEN_FOLDER = "Couldn't open the folder ";
const char* const CANNOT_MAKE_FOLDER = "Couldn't create the folder ";

}  // namespace

TargetFolder::TargetFolder(const std::string& destination) : destination(destination), handle(-1) {
    const int fd = ::open(destination.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error(CANNOT_OPEN_FOLDER + destination);
    handle = fd;
}

// A constructor that threw never leads here, so the descriptor is an open one.
TargetFolder::~TargetFolder() { ::close(static_cast<int>(handle)); }

void TargetFolder::makeFolder(const std::string& relative, const std::string& entryName) {
    const int folder = static_cast<int>(handle);
    for (int attempt = 0; attempt < 2; ++attempt) {
        struct stat status {};
        if (::fstatat(folder, relative.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
            if (S_ISLNK(status.st_mode)) throw std::runtime_error(ILLEGAL_ENTRY + entryName);
            if (S_ISDIR(status.st_mode)) return;
            break;
        }
        if (errno != ENOENT || ::mkdirat(folder, relative.c_str(), 0777) == 0) return;
        // EEXIST means something took the name after the look above; the second pass examines what
        // it is instead of accepting it unseen.
        if (errno != EEXIST) break;
    }
    // Something else is in the way: the file system library says what, in the
    // words it has always used for it.
    Poco::File(pathOf(relative)).createDirectories();
    throw std::runtime_error(CANNOT_MAKE_FOLDER + pathOf(relative));
}

std::unique_ptr<OutputFile> TargetFolder::createFile(const std::string& relative, const std::string& entryName) {
    // Not following a link in the file's place refuses it without a look first.
    const int fd = ::openat(static_cast<int>(handle), relative.empty() ? "." : relative.c_str(),
                            O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) {
        // O_NOFOLLOW makes a link in the last place fail with ELOOP, which is reported as an
        // illegal entry.
        if (errno == ELOOP) throw std::runtime_error(ILLEGAL_ENTRY + entryName);
        throw OutputFile::cannotCreate(pathOf(relative), errno);
    }
    return std::make_unique<OutputFile>(fd, pathOf(relative));
}

}  // namespace vci
