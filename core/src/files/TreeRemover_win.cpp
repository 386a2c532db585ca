#include "files/TreeRemover.h"

#include <Poco/UnWindows.h>

#include <string>
#include <vector>

#include "files/WindowsFileError.h"
#include "vci/base/TextConversion.h"

namespace vci {

namespace {

struct Entry {
    std::wstring name;
    DWORD attributes;
};

bool isFolder(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
// A junction, a symbolic link or any other reparse point is removed as itself:
// nothing outside the tree is ever reached through one.
bool isReparsePoint(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }

std::vector<Entry> entriesOf(const std::wstring& folder, const std::string& path) {
    std::vector<Entry> entries;
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND) return entries;
        detail::throwWindowsFileError(error, path);
    }
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") entries.push_back({name, found.dwFileAttributes});
    } while (::FindNextFileW(search, &found));
    const DWORD error = ::GetLastError();
    ::FindClose(search);
    if (error != ERROR_NO_MORE_FILES) detail::throwWindowsFileError(error, path);
    return entries;
}

void removeEntry(const std::wstring& wide, DWORD attributes, const std::string& path);

void removeContents(const std::wstring& folder, const std::string& path) {
    for (const Entry& entry : entriesOf(folder, path)) {
        removeEntry(folder + L"\\" + entry.name, entry.attributes, path + "\\" + narrow(entry.name));
    }
}

void removeEntry(const std::wstring& wide, DWORD attributes, const std::string& path) {
    if (isFolder(attributes)) {
        if (!isReparsePoint(attributes)) removeContents(wide, path);
        if (!::RemoveDirectoryW(wide.c_str())) detail::throwWindowsFileError(::GetLastError(), path);
    } else if (!::DeleteFileW(wide.c_str())) {
        detail::throwWindowsFileError(::GetLastError(), path);
    }
}

}  // namespace

void TreeRemover::emptyFolder(std::intptr_t, const std::string& path) { removeContents(widen(path), path); }

void TreeRemover::removeTree(const std::string& path) {
    const std::wstring wide = widen(path);
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) detail::throwWindowsFileError(::GetLastError(), path);
    removeEntry(wide, attributes, path);
}

}  // namespace vci
