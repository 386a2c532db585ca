#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vci {

// The few file and process calls the purge helper needs, one implementation per
// operating system. None of them follows a symbolic link: a link is an entry of
// its own and goes as a link.
class PurgePlatform {
public:
    struct Entry {
        std::string name;
        bool isFolder;
    };

    // Result of deleteTree when something in the tree is in use; worth retrying.
    static constexpr int SHARING_VIOLATION = 32;

    // Returns when the process has ended, does not exist, or the time is up.
    static void waitForProcess(std::int32_t processId, int timeoutMilliseconds);

    // The uninstaller's lock on the installation root, so that no installer
    // works there while the helper deletes. On Linux the helper holds it from
    // its start through the descriptor it inherits, and both do nothing. On
    // Windows, where the lock belongs to the process that took it, the helper
    // queues for it through the handle the uninstaller passed on, before it
    // waits for the uninstaller, and takes it afterwards; it goes when the
    // helper ends. Without a handle, or when the time is up, the helper goes on
    // as it would without a lock.
    static void queueForInstallerLock();
    static void takeInstallerLock();

    // Immediate entries except "." and ".."; none when the folder cannot be listed.
    static std::vector<Entry> listEntries(const std::string& directory);

    static bool deleteFile(const std::string& path);

    // Removes a folder and everything below it, read-only entries included: 0 on
    // success, SHARING_VIOLATION when something was busy, another code otherwise.
    static int deleteTree(const std::string& path);

    static bool removeDirectory(const std::string& path);

    // True while anything, even a dangling link, is still at the path.
    static bool exists(const std::string& path);

    static void sleepMilliseconds(int milliseconds);
};

}  // namespace vci
