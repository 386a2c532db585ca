#include "vci/testsupport/SmallFileSystems.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include <Poco/File.h>
#include <Poco/Process.h>

namespace vci::testsupport {

namespace {

constexpr char REFUSED_MARK = '-';
constexpr char READY_MARK = '+';
constexpr const char* NSENTER = "nsenter";

std::string systemError(const std::string& what) { return what + ": " + std::strerror(errno); }

// Whether we are privileged enough to mount without a user namespace of our own.
bool privileged() { return ::geteuid() == 0; }

// Makes this process's own mount namespace with the file systems; returns why it
// could not, or "".
std::string enterPrivateMounts(const std::vector<SmallFileSystem>& mounts) {
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (!privileged()) {
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return systemError("unshare");
        std::ofstream("/proc/self/setgroups") << "deny";
        std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
        std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
    } else if (::unshare(CLONE_NEWNS) != 0) {
        return systemError("unshare");
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return systemError("private /");
    for (const SmallFileSystem& mount : mounts) {
        Poco::File(mount.folder).createDirectories();
        if (::mount("tmpfs", mount.folder.c_str(), "tmpfs", 0, mount.options.c_str()) != 0) {
            return systemError("mount tmpfs on " + mount.folder);
        }
    }
    return std::string();
}

void writeAll(int fd, const std::string& text) {
    for (std::size_t sent = 0; sent < text.size();) {
        const ssize_t count = ::write(fd, text.data() + sent, text.size() - sent);
        if (count <= 0) return;
        sent += static_cast<std::size_t>(count);
    }
}

std::string readAll(int fd) {
    std::string text;
    char block[4096];
    for (ssize_t count; (count = ::read(fd, block, sizeof block)) > 0;) text.append(block, count);
    return text;
}

struct Pipe {
    int read = -1;
    int write = -1;
};

// Close-on-exec, so that no program the test starts keeps an end open.
Pipe makePipe() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error(systemError("pipe"));
    return {ends[0], ends[1]};
}

pid_t forkOrThrow() {
    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error(systemError("fork"));
    return child;
}

}  // namespace

SmallFileSystemsOutcome runWithSmallFileSystems(const std::vector<SmallFileSystem>& mounts,
                                                const std::function<std::string()>& body) {
    const Pipe channel = makePipe();
    const pid_t child = forkOrThrow();
    if (child == 0) {
        ::close(channel.read);
        std::string result = enterPrivateMounts(mounts);
        if (!result.empty()) {
            result.insert(result.begin(), REFUSED_MARK);
        } else {
            try {
                result = READY_MARK + body();
            } catch (const std::exception& error) {
                result = READY_MARK + std::string("escaped: ") + error.what();
            }
        }
        writeAll(channel.write, result);
        ::_exit(0);
    }
    ::close(channel.write);
    const std::string result = readAll(channel.read);
    ::close(channel.read);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || result.empty()) {
        throw std::runtime_error("the child with small file systems ended with status " + std::to_string(status));
    }
    if (result[0] == REFUSED_MARK) return {result.substr(1), std::string()};
    return {std::string(), result.substr(1)};
}

SmallFileSystemsHolder::SmallFileSystemsHolder(const std::vector<SmallFileSystem>& mounts) {
    const Pipe status = makePipe();
    const Pipe alive = makePipe();
    holder = forkOrThrow();
    if (holder == 0) {
        ::close(status.read);
        ::close(alive.write);
        const std::string refusal = enterPrivateMounts(mounts);
        writeAll(status.write, refusal.empty() ? std::string(1, READY_MARK) : REFUSED_MARK + refusal);
        ::close(status.write);
        // Until the test closes its end, or goes.
        char ignored;
        while (::read(alive.read, &ignored, 1) > 0) {
        }
        ::_exit(0);
    }
    ::close(status.write);
    ::close(alive.read);
    keepAlive = alive.write;
    const std::string answer = readAll(status.read);
    ::close(status.read);
    if (answer.empty()) {
        refused = "the holder of the mount namespace ended before making it";
    } else if (answer[0] == REFUSED_MARK) {
        refused = answer.substr(1);
    }
}

SmallFileSystemsHolder::~SmallFileSystemsHolder() {
    ::close(keepAlive);
    ::kill(holder, SIGKILL);
    int status = 0;
    ::waitpid(holder, &status, 0);
}

std::vector<std::string> SmallFileSystemsHolder::enterCommand() const {
    std::vector<std::string> words = {NSENTER, "-t", std::to_string(holder)};
    // Unprivileged, the mounts belong to the holder's user namespace.
    if (!privileged()) words.push_back("-U");
    words.push_back("-m");
    words.push_back("--");
    return words;
}

std::string SmallFileSystemsHolder::seenFromOutside(const std::string& path) const {
    return "/proc/" + std::to_string(holder) + "/root" + path;
}

void SmallFileSystemsHolder::remount(const std::string& folder, const std::string& options) const {
    std::vector<std::string> words = enterCommand();
    words.insert(words.end(), {"mount", "-o", "remount," + options, folder});
    const std::string program = words.front();
    words.erase(words.begin());
    const int code = Poco::Process::launch(program, words).wait();
    if (code != 0) throw std::runtime_error("remounting " + folder + " with " + options + " failed: " + std::to_string(code));
}

}  // namespace vci::testsupport
