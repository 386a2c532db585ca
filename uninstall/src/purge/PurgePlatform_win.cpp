#include <windows.h>
#include <shellapi.h>

#include <chrono>
#include <cstdint>
#include <cwchar>
#include <stdexcept>
#include <thread>

#include "PurgePlatform.h"
#include "vci/PlatformProfile.h"
#include "vci/VciConstants.h"
#include "vci/base/TextConversion.h"

namespace vci {

namespace {

constexpr wchar_t SEPARATOR = L'\\';

struct Listed {
    std::wstring name;
    DWORD attributes;
};

// A link, junction or other reparse point is an entry of its own, even when it
// points at a folder: it is removed, never entered.
bool isRealFolder(DWORD attributes) {
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

// Collects all names and closes the search before returning, as an open search handle would get in
// the way of removing the folder. A folder that cannot be read gives an empty list, so removeTree
// meets the failure only when it removes the folder itself.
std::vector<Listed> listed(const std::wstring& directory) {
    std::vector<Listed> entries;
    WIN32_FIND_DATAW found;
    const HANDLE search = ::FindFirstFileW((directory + SEPARATOR + L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return entries;
    }
    do {
        const std::wstring name = found.cFileName;
        // Entering these two would recurse without end or climb into the parent.
        if (name != L"." && name != L"..") {
            entries.push_back(Listed{name, found.dwFileAttributes});
        }
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    return entries;
}

// A read-only file, or folder, cannot be deleted as it is; it is going anyway,
// so the attribute goes first. The handle is opened on the entry itself, a link
// included, so that nothing a link points at is changed.
void clearReadOnly(const std::wstring& path, DWORD attributes) {
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY) == 0) {
        return;
    }
    const HANDLE entry = ::CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (entry == INVALID_HANDLE_VALUE) {
        return;
    }
    FILE_BASIC_INFO basic{};
    // Zero keeps the times as they are; an entry with no attribute left is "normal".
    basic.FileAttributes = (attributes & ~FILE_ATTRIBUTE_READONLY) != 0 ? (attributes & ~FILE_ATTRIBUTE_READONLY)
                                                                         : FILE_ATTRIBUTE_NORMAL;
    ::SetFileInformationByHandle(entry, FileBasicInfo, &basic, sizeof basic);
    ::CloseHandle(entry);
}

// Removes the entry itself: a folder, or a link to one, as a folder; a file as a
// file. Neither call follows a link.
DWORD removeOne(const std::wstring& path, DWORD attributes) {
    clearReadOnly(path, attributes);
    const BOOL removed = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? ::RemoveDirectoryW(path.c_str())
                                                                      : ::DeleteFileW(path.c_str());
    return removed ? ERROR_SUCCESS : ::GetLastError();
}

// The shell's own delete of the whole tree: silent, asking nothing, and
// permanent (no undo, so nothing goes to the recycle bin). Its error dialog
// stays off too: nobody is there to answer it, and a dialog waiting for an
// answer would hold up the retries on a file in use.
int shellDelete(const std::wstring& folder) {
    std::wstring from = folder;
    from.push_back(L'\0');  // the list of names ends with an empty one
    SHFILEOPSTRUCTW operation{};
    operation.hwnd = nullptr;
    operation.wFunc = FO_DELETE;
    operation.pFrom = from.c_str();
    operation.pTo = nullptr;
    operation.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI;
    operation.lpszProgressTitle = nullptr;
    return ::SHFileOperationW(&operation);
}

std::wstring withoutTrailingSeparators(std::wstring path) {
    while (path.size() > 1 && (path.back() == L'\\' || path.back() == L'/')) {
        path.pop_back();
    }
    return path;
}

// The handle on the uninstaller's lock file, and whether the queue byte is ours.
HANDLE lockFile = nullptr;
bool queued = false;

constexpr std::chrono::milliseconds LOCK_POLL_INTERVAL{20};

bool lockByteBefore(unsigned offset, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        OVERLAPPED start{};
        start.Offset = offset;
        if (::LockFileEx(lockFile, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &start)) return true;
        const DWORD error = ::GetLastError();
        if ((error != ERROR_LOCK_VIOLATION && error != ERROR_IO_PENDING) ||
            std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(LOCK_POLL_INTERVAL);
    }
}

std::chrono::steady_clock::time_point lockDeadline() {
    return std::chrono::steady_clock::now() + std::chrono::seconds(HAND_OVER_LOCK_WAIT_SECONDS);
}

}  // namespace

void PurgePlatform::queueForInstallerLock() {
    const std::wstring name = widen(ENV_INSTALLER_LOCK);
    wchar_t value[32] = {};
    const DWORD length = ::GetEnvironmentVariableW(name.c_str(), value, 32);
    if (length == 0 || length >= 32) return;
    wchar_t* end = nullptr;
    const long long number = std::wcstoll(value, &end, 10);
    if (*end != L'\0' || number <= 0) return;
    const HANDLE handle = reinterpret_cast<HANDLE>(static_cast<intptr_t>(number));
    if (::GetFileType(handle) != FILE_TYPE_DISK) return;
    lockFile = handle;
    queued = lockByteBefore(INSTALLER_LOCK_QUEUE_BYTE, lockDeadline());
}

void PurgePlatform::takeInstallerLock() {
    if (lockFile == nullptr) return;
    lockByteBefore(INSTALLER_LOCK_RUN_BYTE, lockDeadline());
    if (queued) {
        OVERLAPPED start{};
        start.Offset = INSTALLER_LOCK_QUEUE_BYTE;
        ::UnlockFileEx(lockFile, 0, 1, 0, &start);
        queued = false;
    }
}

// The caller is not told whether the process ended or the time ran out. The timeout must not be
// negative: -1 would convert to INFINITE.
void PurgePlatform::waitForProcess(std::int32_t processId, int timeoutMilliseconds) {
    if (processId <= 0) {
        return;
    }
    const HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(processId));
    if (process == nullptr) {
        return;  // gone already, or never was
    }
    ::WaitForSingleObject(process, static_cast<DWORD>(timeoutMilliseconds));
    ::CloseHandle(process);
}

std::vector<PurgePlatform::Entry> PurgePlatform::listEntries(const std::string& directory) {
    std::vector<Entry> entries;
    const DWORD attributes = ::GetFileAttributesW(widen(directory).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !isRealFolder(attributes)) {
        return entries;
    }
    for (const Listed& entry : listed(withoutTrailingSeparators(widen(directory)))) {
        // A name with an unpaired surrogate, which the file system allows, has no
        // UTF-8 form: it is left to the removal of the whole folder at the end,
        // which works on the names as they are.
        try {
            entries.push_back(Entry{narrow(entry.name), isRealFolder(entry.attributes)});
        } catch (const std::range_error&) {
        }
    }
    return entries;
}

bool PurgePlatform::deleteFile(const std::string& path) {
    const std::wstring widePath = widen(path);
    const DWORD attributes = ::GetFileAttributesW(widePath.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && removeOne(widePath, attributes) == ERROR_SUCCESS;
}

int PurgePlatform::deleteTree(const std::string& path) {
    return shellDelete(withoutTrailingSeparators(widen(path)));
}

bool PurgePlatform::removeDirectory(const std::string& path) {
    const std::wstring widePath = widen(path);
    clearReadOnly(widePath, ::GetFileAttributesW(widePath.c_str()));
    return ::RemoveDirectoryW(widePath.c_str()) != 0;
}

bool PurgePlatform::exists(const std::string& path) {
    if (::GetFileAttributesW(widen(path).c_str()) != INVALID_FILE_ATTRIBUTES) {
        return true;
    }
    const DWORD error = ::GetLastError();
    return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
}

void PurgePlatform::sleepMilliseconds(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace vci
