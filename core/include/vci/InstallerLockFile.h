#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "vci/CoreExport.h"

namespace vci {

// An advisory lock on a file in an installation root, so that only one installer
// or uninstaller at a time works in that root. Where the lock belongs to the open
// file (Linux), a handle inherited by a new installer keeps it held after the one
// who took it has ended, and it goes with the last handle on it. Where it belongs
// to the process that took it (Windows), the new installer queues for it through
// the inherited handle and gets it before any other run once the holder lets go.
class VCICORE_EXPORT InstallerLockFile {
public:
    // A file descriptor where the system numbers them, a handle value elsewhere.
    using NativeHandle = long long;
    static constexpr NativeHandle NO_HANDLE = -1;
    static constexpr std::chrono::milliseconds RETRY_INTERVAL{100};

    // Opens the lock file of the root, creating the root and the file when
    // missing, without locking it. A lock file that is not a regular file of the
    // user's own (a link, a folder, a pipe, someone else's file) is refused with
    // std::runtime_error, as is one that cannot be opened.
    explicit InstallerLockFile(const std::string& installRoot);
    ~InstallerLockFile();
    InstallerLockFile(const InstallerLockFile&) = delete;
    InstallerLockFile& operator=(const InstallerLockFile&) = delete;

    // Takes the lock if nobody holds it; never waits.
    bool tryLock();
    // Waits for the lock at most `wait`, trying again every RETRY_INTERVAL.
    bool lock(std::chrono::milliseconds wait);
    // Takes over a handle inherited from the installer that started this one,
    // when it is open on this very lock file and the lock is held through it:
    // from then on this object holds the lock through that handle, which the
    // programs this one starts do not inherit. Returns false, and keeps its own
    // handle, for any other handle.
    bool adopt(NativeHandle inherited);

    // Readies the lock for a new installer about to be started with handle().
    void prepareHandOver();
    // After the new program was started with handle(): where the lock belongs to
    // the process, waits (bounded, and no longer than the successor runs) until
    // the successor has queued for it, then lets go, so that the successor is
    // next; where it travels with its handle, nothing is left to do. From then
    // on this run no longer holds the lock where it belongs to the process.
    void finishHandOver(long successorProcessId);

    bool isHeld() const { return held; }
    // The handle to pass on to a new installer.
    NativeHandle handle() const { return fileHandle; }
    const std::string& path() const { return lockPath; }

    // The handle handed over through the environment, or NO_HANDLE; the variable
    // is cleared so that programs started later do not see it.
    static NativeHandle takeHandedOverHandle();
    // The run's lock on the root: the handed-over one when it qualifies, else its
    // own, waiting for another run as long as the environment allows and logging
    // the wait. Null when the wait ran out.
    static std::unique_ptr<InstallerLockFile> acquireForRun(const std::string& installRoot);
    static std::chrono::seconds configuredWait();

private:
    static NativeHandle openLockFile(const std::string& lockPath);
    static void closeHandle(NativeHandle handle);

    std::string lockPath;
    NativeHandle fileHandle = NO_HANDLE;
    bool held = false;
};

}  // namespace vci
