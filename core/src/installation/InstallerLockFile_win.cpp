#include <windows.h>

#include <cerrno>
#include <cstdlib>
#include <cwchar>
#include <stdexcept>

#include "files/WindowsErrorText.h"
#include "vci/InstallerLockFile.h"
#include "vci/VciConstants.h"
#include "vci/base/TextConversion.h"

// A lock of LockFileEx belongs to the process that took it and goes when that
// process ends, whoever else has a handle on the file: an inherited handle
// carries no lock. A new installer started as a hand-over therefore takes the
// lock itself, with the bounded wait, once the one that started it has let go.

namespace vci {

namespace {

const char OPEN_FAILED[] = "Couldn't open the installation lock file ";
const char NOT_OWN_FILE[] = "Refusing an installation lock file that is not a regular file: ";
const char LOCK_FAILED[] = "Couldn't lock the installation lock file ";

HANDLE native(InstallerLockFile::NativeHandle handle) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(handle)); }

bool sameFile(HANDLE first, HANDLE second) {
    BY_HANDLE_FILE_INFORMATION a{};
    BY_HANDLE_FILE_INFORMATION b{};
    return ::GetFileType(first) == FILE_TYPE_DISK && ::GetFileInformationByHandle(first, &a) &&
           ::GetFileInformationByHandle(second, &b) && a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
           a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
}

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
    OVERLAPPED start{};
    if (::LockFileEx(native(fileHandle), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &start)) {
        held = true;
        return true;
    }
    const DWORD error = ::GetLastError();
    if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) return false;
    throw std::runtime_error(LOCK_FAILED + lockPath + ": " + detail::windowsErrorText(error));
}

void InstallerLockFile::prepareHandOver() {
    if (!held) return;
    OVERLAPPED start{};
    ::UnlockFileEx(native(fileHandle), 0, 1, 0, &start);
    held = false;
}

// An inherited handle carries no lock here, so it is never adopted; one that is
// open on this lock file is closed, so that it does not linger in this run.
bool InstallerLockFile::adopt(NativeHandle inherited) {
    if (inherited == NO_HANDLE || inherited <= 0 || inherited == fileHandle) return false;
    if (sameFile(native(inherited), native(fileHandle))) ::CloseHandle(native(inherited));
    return false;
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
