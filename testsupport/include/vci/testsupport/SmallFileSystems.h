#pragma once

#include <functional>
#include <string>
#include <vector>

namespace vci::testsupport {

// A small file system (a tmpfs) to mount on a folder, with mount options such as
// "size=1m" or "nr_inodes=40".
struct SmallFileSystem {
    std::string folder;
    std::string options;
};

// Small file systems are mounted in a mount namespace of their own, so that
// nothing leaks into the machine's mounts and they vanish with the last process
// that sees them; without privileges a user namespace maps the caller to root.
// Where the system refuses any of that, the refusal says why, and a test skips.

// What a body run with small file systems returned, or why they could not be made.
struct SmallFileSystemsOutcome {
    std::string refusal;
    std::string result;
};

// Runs `body` in a forked child that sees the small file systems and returns what
// it returned ("escaped: " and the text of what it threw). Throws when the child
// ends abnormally.
SmallFileSystemsOutcome runWithSmallFileSystems(const std::vector<SmallFileSystem>& mounts,
                                                const std::function<std::string()>& body);

// A process holding a mount namespace with the small file systems while the object
// lives, for programs started inside it (the end-to-end tests run installers there).
class SmallFileSystemsHolder {
public:
    explicit SmallFileSystemsHolder(const std::vector<SmallFileSystem>& mounts);
    ~SmallFileSystemsHolder();
    SmallFileSystemsHolder(const SmallFileSystemsHolder&) = delete;
    SmallFileSystemsHolder& operator=(const SmallFileSystemsHolder&) = delete;

    // Why the file systems could not be made; empty when they were.
    const std::string& refusal() const { return refused; }
    // The words that run a program inside, put before its own (it runs with the
    // same process id, nothing forks in between).
    std::vector<std::string> enterCommand() const;
    // Where a path as programs inside see it can be read from outside.
    std::string seenFromOutside(const std::string& path) const;
    // Mounts the file system on `folder` again with other options (a larger size,
    // more files), keeping what it holds; throws when that fails.
    void remount(const std::string& folder, const std::string& options) const;

private:
    int holder = -1;
    int keepAlive = -1;
    std::string refused;
};

}  // namespace vci::testsupport
