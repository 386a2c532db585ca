#include <windows.h>

#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <cwchar>
#include <stdexcept>
#include <thread>

#include "files/WindowsErrorText.h"
#include "vci/InstallerLockFile.h"
#include "vci/VciConstants.h"
#include "vci/base/TextConversion.h"

// A lock of LockFileEx belongs to the process that took it and goes when that
// process ends, whoever else has a handle on the file: an inherited handle
// carries no lock (so it is under Wine as well). A hand-over therefore passes a
// handle on which the successor queues: it locks the queue byte, the holder
// sees that and lets go of the run byte, and any other run that gets the run
// byte meanwhile finds the queue byte taken and lets go again.

namespace vci {

namespace {

const char OPEN_FAILED[] = "Couldn't open the installation lock file ";
const char NOT_OWN_FILE[] = "Refusing an installation lock file that is not a regular file: ";
const char LOCK_FAILED[] = "Couldn't lock the installation lock file ";

constexpr std::chrono::milliseconds QUEUE_POLL_INTERVAL{20};

HANDLE native(InstallerLockFile::NativeHandle handle) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(handle)); }

bool sameFile(HANDLE first, HANDLE second) {
    BY_HANDLE_FILE_INFORMATION a{};
    BY_HANDLE_FILE_INFORMATION b{};
    return ::GetFileType(first) == FILE_TYPE_DISK && ::GetFileInformationByHandle(first, &a) &&
           ::GetFileInformationByHandle(second, &b) && a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
           a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
}

enum class Taken { YES, NO, FAILED };

Taken lockByte(HANDLE file, unsigned offset) {
    OVERLAPPED start{};
    start.Offset = offset;
    if (::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &start)) return Taken::YES;
    const DWORD error = ::GetLastError();
    return error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING ? Taken::NO : Taken::FAILED;
}

void unlockByte(HANDLE file, unsigned offset) {
    OVERLAPPED start{};
    start.Offset = offset;
    ::UnlockFileEx(file, 0, 1, 0, &start);
}

// Polls for the byte until the deadline; false when it stayed taken.
bool lockByteBefore(HANDLE file, unsigned offset, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        const Taken taken = lockByte(file, offset);
        if (taken == Taken::YES) return true;
        if (taken == Taken::FAILED || std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(QUEUE_POLL_INTERVAL);
    }
}

bool stillRuns(HANDLE process) { return process != nullptr && ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT; }

}  // namespace

// A reparse point planted at the lock's name is opened as itself and refused, as
// is a folder. The handle is not inheritable: only a hand-over passes a duplicate
// on, and programs started during the run get nothing.
InstallerLockFile::NativeHandle InstallerLockFile::openLockFile(const std::string& lockPath) {
    const HANDLE file = ::CreateFileW(widen(lockPath).c_str(), GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        // A folder at the name cannot be opened as a file at all.
        const DWORD attributes = ::GetFileAttributesW(widen(lockPath).c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            throw std::runtime_error(NOT_OWN_FILE + lockPath);
        }
        throw std::runtime_error(OPEN_FAILED + lockPath + ": " + detail::windowsErrorText(error));
    }
    BY_HANDLE_FILE_INFORMATION information{};
    if (::GetFileType(file) != FILE_TYPE_DISK || !::GetFileInformationByHandle(file, &information) ||
        (information.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
        ::CloseHandle(file);
        throw std::runtime_error(NOT_OWN_FILE + lockPath);
    }
    return static_cast<NativeHandle>(reinterpret_cast<intptr_t>(file));
}

void InstallerLockFile::closeHandle(NativeHandle handle) {
    if (handle != NO_HANDLE) ::CloseHandle(native(handle));
}

bool InstallerLockFile::tryLock() {
    if (held) return true;
    const HANDLE file = native(fileHandle);
    const Taken run = lockByte(file, INSTALLER_LOCK_RUN_BYTE);
    if (run == Taken::FAILED) {
        throw std::runtime_error(LOCK_FAILED + lockPath + ": " + detail::windowsErrorText(::GetLastError()));
    }
    if (run == Taken::NO) return false;
    // A successor of the last holder is queued: it comes first.
    if (lockByte(file, INSTALLER_LOCK_QUEUE_BYTE) != Taken::YES) {
        unlockByte(file, INSTALLER_LOCK_RUN_BYTE);
        return false;
    }
    unlockByte(file, INSTALLER_LOCK_QUEUE_BYTE);
    held = true;
    return true;
}

void InstallerLockFile::prepareHandOver() {}

// The queue byte is taken while the run byte is held only by a successor, or
// for a moment by this process's own look at it.
void InstallerLockFile::finishHandOver(long successorProcessId) {
    if (!held) return;
    const HANDLE file = native(fileHandle);
    const HANDLE successor = ::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(successorProcessId));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(HAND_OVER_LOCK_WAIT_SECONDS);
    while (stillRuns(successor) && std::chrono::steady_clock::now() < deadline) {
        if (lockByte(file, INSTALLER_LOCK_QUEUE_BYTE) != Taken::YES) break;
        unlockByte(file, INSTALLER_LOCK_QUEUE_BYTE);
        std::this_thread::sleep_for(QUEUE_POLL_INTERVAL);
    }
    if (successor != nullptr) ::CloseHandle(successor);
    unlockByte(file, INSTALLER_LOCK_RUN_BYTE);
    held = false;
}

// The inherited handle only shows that this run was started as a hand-over of
// this root's lock: the run queues for the lock and takes it once the holder
// lets go, through a handle of its own; the inherited one does not linger.
bool InstallerLockFile::adopt(NativeHandle inherited) {
    if (inherited == NO_HANDLE || inherited <= 0 || inherited == fileHandle) return false;
    if (!sameFile(native(inherited), native(fileHandle))) return false;
    ::CloseHandle(native(inherited));
    if (held) return true;
    const HANDLE file = native(fileHandle);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(HAND_OVER_LOCK_WAIT_SECONDS);
    if (!lockByteBefore(file, INSTALLER_LOCK_QUEUE_BYTE, deadline)) return false;
    const bool taken = lockByteBefore(file, INSTALLER_LOCK_RUN_BYTE, deadline);
    unlockByte(file, INSTALLER_LOCK_QUEUE_BYTE);
    held = taken;
    return taken;
}

// Runs at start-up, before any other thread exists. Both the process's own
// environment and the C runtime's copy lose the variable.
InstallerLockFile::NativeHandle InstallerLockFile::takeHandedOverHandle() {
    const std::wstring name = widen(ENV_INSTALLER_LOCK);
    wchar_t value[32] = {};
    ::SetLastError(ERROR_SUCCESS);
    const DWORD length = ::GetEnvironmentVariableW(name.c_str(), value, 32);
    if (length == 0 && ::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return NO_HANDLE;
    ::SetEnvironmentVariableW(name.c_str(), nullptr);
    ::_wputenv((name + L"=").c_str());
    if (length == 0 || length >= 32) return NO_HANDLE;
    wchar_t* end = nullptr;
    errno = 0;
    const long long number = std::wcstoll(value, &end, 10);
    return *end == L'\0' && errno == 0 && number > 0 ? number : NO_HANDLE;
}

}  // namespace vci
