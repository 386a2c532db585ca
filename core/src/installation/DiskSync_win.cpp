#include "vci/DiskSync.h"

#include <Poco/UnWindows.h>

#include <stdexcept>

#include "files/WindowsErrorText.h"
#include "files/WindowsFileError.h"
#include "vci/base/TextConversion.h"

namespace vci {

namespace {

const char* const CANNOT_SYNC = "Couldn't write to the disk: ";

[[noreturn]] void fail(const std::string& path, DWORD error) {
    throw std::runtime_error(CANNOT_SYNC + path + ": " + detail::windowsErrorText(error));
}

// A link is never opened through: the flush is for what we wrote ourselves.
HANDLE openForFlush(const std::string& path, DWORD extraFlags) {
    return ::CreateFileW(widen(path).c_str(), GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_OPEN_REPARSE_POINT | extraFlags, nullptr);
}

}  // namespace

// Windows flushes one file at a time (a whole volume only for administrators).
void DiskSync::syncTree(const std::string& folder) { syncEachInTree(folder); }

// Flushing file by file twice would cost more than it saves.
std::future<void> DiskSync::startTreeSync(const std::string&) {
    std::promise<void> nothing;
    nothing.set_value();
    return nothing.get_future();
}

void DiskSync::syncFile(const std::string& path) {
    const HANDLE file = openForFlush(path, FILE_ATTRIBUTE_NORMAL);
    if (file == INVALID_HANDLE_VALUE) fail(path, ::GetLastError());
    const BOOL flushed = ::FlushFileBuffers(file);
    const DWORD error = ::GetLastError();
    ::CloseHandle(file);
    if (!flushed) fail(path, error);
}

// Windows keeps a folder's entries durable through the file system's own
// journal, and the renames this class makes are write-through: what is left is
// to report a folder that is not there.
void DiskSync::syncFolder(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesW(widen(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) fail(path, ::GetLastError());
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) fail(path, ERROR_DIRECTORY);
}

void DiskSync::moveOver(const std::string& from, const std::string& to) {
    const std::wstring wideFrom = widen(from);
    const std::wstring wideTo = widen(to);
    // MoveFileExW replaces files only: an empty folder in the way goes first, as a
    // rename over it does elsewhere.
    const DWORD fromAttributes = ::GetFileAttributesW(wideFrom.c_str());
    const DWORD toAttributes = ::GetFileAttributesW(wideTo.c_str());
    if (fromAttributes != INVALID_FILE_ATTRIBUTES && (fromAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
        toAttributes != INVALID_FILE_ATTRIBUTES && (toAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
        !::RemoveDirectoryW(wideTo.c_str())) {
        detail::throwWindowsFileError(::GetLastError(), to);
    }
    if (!::MoveFileExW(wideFrom.c_str(), wideTo.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        detail::throwWindowsFileError(::GetLastError(), from);
    }
}

}  // namespace vci
