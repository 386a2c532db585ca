/*
 * Reaches a file of the installed version one folder at a time through descriptors, so that no
 * name below the top folder is resolved through a link, and writes new files that must not exist
 * before. An EarlierFile keeps both the file and its folder open after construction, because
 * linkTo needs the folder's descriptor and the name. A NewFile goes from creation through writes
 * to finish, which sets its mode and closes it. Failures throw with the system's error text.
 */
#include "delta/DeltaFiles.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vci {
namespace deltafiles {

namespace {

// Reads errno, so a caller that cleans up first has to save the value and put it back before
// calling.
std::runtime_error failure(const std::string& what, const std::string& path) {
    return std::runtime_error(what + path + ": " + std::strerror(errno));
}

int descriptor(std::intptr_t handle) { return static_cast<int>(handle); }

}  // namespace

EarlierFile::EarlierFile(const std::string& folder, const std::string& relative)
    : handle(-1), folderHandle(-1), path(folder + "/" + relative) {
    // "lib/x/a.so" becomes "lib", "x" and "a.so". A name without a slash gives one entry, and the
    // folder loop below then does not run.
    std::vector<std::string> names;
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = relative.find('/', start);
        names.push_back(relative.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    // The top folder may itself be reached through a link; O_NOFOLLOW applies to the names below
    // it.
    int directory = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0) throw failure("Cannot open the folder ", folder);
    for (std::size_t i = 0; i + 1 < names.size(); ++i) {
        const int next = ::openat(directory, names[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // close may overwrite errno, which both the message and its reason depend on.
        const int error = errno;
        ::close(directory);
        errno = error;
        if (next < 0) throw failure("Not a folder of the installed version (or a link): ", path);
        directory = next;
    }
    // Non-blocking, so that a named pipe planted there cannot stall the run.
    const int file = ::openat(directory, names.back().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (file < 0) {
        const int error = errno;
        ::close(directory);
        errno = error;
        throw failure("Cannot open the installed file (or it is a link): ", path);
    }
    struct stat status {};
    if (::fstat(file, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(file);
        ::close(directory);
        throw std::runtime_error("Not a regular file: " + path);
    }
    // Kept open from here on; a constructor that throws runs no destructor, hence the closing by
    // hand in the failures above.
    folderHandle = directory;
    name = names.back();
    // The file is known to be regular now, so reads go back to ordinary blocking mode.
    const int flags = ::fcntl(file, F_GETFL);
    if (flags >= 0) ::fcntl(file, F_SETFL, flags & ~O_NONBLOCK);
    handle = file;
    permissions = static_cast<unsigned>(status.st_mode) & 0777U;
}

EarlierFile::~EarlierFile() {
    if (handle >= 0) ::close(descriptor(handle));
    if (folderHandle >= 0) ::close(descriptor(folderHandle));
}

bool EarlierFile::linkTo(const std::string& target) {
    // The name is looked up again for the link; a link that does not lead to
    // the file opened (and checked) is taken back.
    if (::linkat(descriptor(folderHandle), name.c_str(), AT_FDCWD, target.c_str(), 0) != 0) return false;
    // Device and inode number together identify a file, whatever name it is reached by.
    struct stat opened {}, linked {};
    if (::fstat(descriptor(handle), &opened) == 0 && ::lstat(target.c_str(), &linked) == 0 &&
        opened.st_dev == linked.st_dev && opened.st_ino == linked.st_ino) {
        return true;
    }
    ::unlink(target.c_str());
    return false;
}

std::size_t EarlierFile::read(char* data, std::size_t size) {
    while (true) {
        // One call may return fewer bytes than asked before the end; only 0 means the end. A
        // signal's interruption is retried.
        const ssize_t count = ::read(descriptor(handle), data, size);
        if (count >= 0) return static_cast<std::size_t>(count);
        if (errno != EINTR) throw failure("Cannot read ", path);
    }
}

NewFile::NewFile(const std::string& path) : handle(-1), path(path) {
    // Readable by the owner alone until finish sets the final bits.
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (file < 0) throw failure("Cannot create ", path);
    handle = file;
}

NewFile::~NewFile() {
    if (handle >= 0) ::close(descriptor(handle));
}

void NewFile::write(const char* data, std::size_t size) {
    // The system may take only a part: of 100 bytes with 60 written, the next round writes the
    // last 40.
    while (size > 0) {
        const ssize_t count = ::write(descriptor(handle), data, size);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) throw failure("Cannot write ", path);
        data += count;
        size -= static_cast<std::size_t>(count);
    }
}

void NewFile::finish(unsigned mode) {
    // Unlike the mode given to open, fchmod is not narrowed by the process's umask.
    if (::fchmod(descriptor(handle), static_cast<mode_t>(mode & 0777U)) != 0) throw failure("Cannot set the mode of ", path);
    const int file = descriptor(handle);
    // Cleared before closing, so the destructor does not close the same number again even when
    // close reports a failure.
    handle = -1;
    if (::close(file) != 0) throw failure("Cannot write ", path);
}

bool keepsModes() { return true; }

unsigned modeOf(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) throw failure("Cannot read the mode of ", path);
    return static_cast<unsigned>(status.st_mode) & 0777U;
}

}  // namespace deltafiles
}  // namespace vci
