/*
 * Carries out the purge helper's file and process calls on Linux. Trees are removed depth first,
 * each entry relative to the open descriptor of its folder, so that a link is unlinked and not
 * entered. Waiting for a process uses a process descriptor where the kernel offers one and falls
 * back to polling. The two lock calls do nothing here.
 */
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include "PurgePlatform.h"
#include "vci/PlatformProfile.h"

namespace vci {

namespace {

constexpr char SEPARATOR = platform::PATH_SEPARATOR[0];

using Clock = std::chrono::steady_clock;

constexpr int POLL_INTERVAL_MILLISECONDS = 100;

int remainingMilliseconds(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // Never negative, because poll takes a negative timeout as no limit at all.
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// For kernels without process descriptors.
void pollUntilGone(pid_t processId, Clock::time_point deadline) {
    // Signal 0 sends nothing and only checks that the process exists. EPERM also means that it
    // exists, but belongs to somebody else.
    while (kill(processId, 0) == 0 || errno == EPERM) {
        const int left = remainingMilliseconds(deadline);
        if (left == 0) {
            return;
        }
        // The last sleep is cut to the time left: with 40 milliseconds to go it sleeps 40, not
        // 100.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(left, POLL_INTERVAL_MILLISECONDS)));
    }
}

bool isBusy(int error) {
    return error == EBUSY || error == ETXTBSY;
}

// A busy error outranks the others: it is the one a retry can cure.
void noteError(int& result, int error) {
    if (isBusy(error)) {
        result = PurgePlatform::SHARING_VIOLATION;
    } else if (result == 0) {
        result = error;
    }
}

// Owns a file descriptor and closes it at the end of the scope. It cannot be copied, as two owners
// would close the same number twice; a negative one, from a failed open, is left alone.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd(fd) {}
    ~Descriptor() {
        if (fd >= 0) {
            close(fd);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd; }

private:
    int fd;
};

// Names in a folder opened without following a link; the descriptor stays open
// so that removals below happen relative to it and never through a link.
std::vector<std::string> namesIn(int folder) {
    std::vector<std::string> names;
    // closedir closes the descriptor it was given, so the stream gets a duplicate and the caller's
    // stays open. Both share one read position, so the folder should be freshly opened.
    const int listing = dup(folder);
    if (listing < 0) {
        return names;
    }
    DIR* stream = fdopendir(listing);
    if (stream == nullptr) {
        close(listing);
        return names;
    }
    while (const dirent* entry = readdir(stream)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    closedir(stream);
    return names;
}

// Removes one entry of the parent folder, with all below it when it is a folder, and returns 0 or
// an error code.
int removeAt(int parent, const std::string& name) {
    struct stat status;
    if (fstatat(parent, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno;
    }
    if (!S_ISDIR(status.st_mode)) {
        return unlinkat(parent, name.c_str(), 0) == 0 ? 0 : errno;
    }
    int result = 0;
    {
        // Should the name have become a link since its status was read, O_NOFOLLOW makes this fail
        // instead of emptying the link's target. One descriptor stays open for each level of the
        // recursion.
        Descriptor folder(openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (folder.get() < 0) {
            return errno;
        }
        // The names are all read before the first removal, since deleting while readdir runs may
        // or may not change what it returns. A failed child does not end the loop, so as much as
        // possible goes.
        for (const std::string& child : namesIn(folder.get())) {
            const int error = removeAt(folder.get(), child);
            if (error != 0) {
                noteError(result, error);
            }
        }
    }
    // Fails with ENOTEMPTY when a child stayed; noteError then keeps the child's error, which says
    // more.
    if (unlinkat(parent, name.c_str(), AT_REMOVEDIR) != 0) {
        noteError(result, errno);
    }
    return result;
}

std::string withoutTrailingSeparators(std::string path) {
    // A trailing separator would leave deleteTree with an empty name. "/opt/v1//" becomes
    // "/opt/v1", while "/" stays as it is.
    while (path.size() > 1 && path.back() == SEPARATOR) {
        path.pop_back();
    }
    return path;
}

}  // namespace

void PurgePlatform::waitForProcess(std::int32_t processId, int timeoutMilliseconds) {
    if (processId <= 0) {
        return;  // 0 and negative ids name process groups, never one process
    }
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    // The descriptor becomes readable when the process ends, and this works for processes that are
    // not children, unlike waitpid.
    const int descriptor = static_cast<int>(syscall(SYS_pidfd_open, static_cast<pid_t>(processId), 0));
    if (descriptor < 0) {
        // ESRCH means that there is no such process and nothing to wait for; any other error
        // leaves polling as the way to find out.
        if (errno != ESRCH) {
            pollUntilGone(processId, deadline);
        }
        return;
    }
    Descriptor process(descriptor);
    pollfd watch{process.get(), POLLIN, 0};
    for (;;) {
        // The time left is computed anew on each pass, so a signal that interrupts poll does not
        // lengthen the wait.
        const int ready = poll(&watch, 1, remainingMilliseconds(deadline));
        if (ready >= 0 || errno != EINTR) {
            return;
        }
    }
}

std::vector<PurgePlatform::Entry> PurgePlatform::listEntries(const std::string& directory) {
    std::vector<Entry> entries;
    Descriptor folder(open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.get() < 0) {
        return entries;
    }
    for (const std::string& name : namesIn(folder.get())) {
        struct stat status;
        // A link to a folder is no folder here, so the caller deletes the link itself. An entry
        // whose status cannot be read counts as a file.
        const bool isFolder =
            fstatat(folder.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(status.st_mode);
        entries.push_back(Entry{name, isFolder});
    }
    return entries;
}

bool PurgePlatform::deleteFile(const std::string& path) {
    return unlink(path.c_str()) == 0;
}

int PurgePlatform::deleteTree(const std::string& path) {
    const std::string target = withoutTrailingSeparators(path);
    const std::string::size_type slash = target.rfind(SEPARATOR);
    // "/opt/v1" splits into "/opt" and "v1", "/v1" into "/" and "v1", and a bare "v1" is looked up
    // in the current folder.
    const std::string parentPath =
        slash == std::string::npos ? "." : (slash == 0 ? std::string(1, SEPARATOR) : target.substr(0, slash));
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    Descriptor parent(open(parentPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (parent.get() < 0) {
        return errno;
    }
    return removeAt(parent.get(), name);
}

bool PurgePlatform::removeDirectory(const std::string& path) {
    // rmdir takes only an empty folder, so nothing that is left inside can be lost here.
    return rmdir(path.c_str()) == 0;
}

bool PurgePlatform::exists(const std::string& path) {
    struct stat status;
    // Only ENOENT proves that the entry is gone. After any other error, such as a denied access,
    // it counts as still there, so that a failed look is not taken for a removal.
    return lstat(path.c_str(), &status) == 0 || errno != ENOENT;
}

void PurgePlatform::sleepMilliseconds(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void PurgePlatform::queueForInstallerLock() {}

void PurgePlatform::takeInstallerLock() {}

}  // namespace vci
