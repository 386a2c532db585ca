#include "vci/FilesInUse.h"

#include <Poco/UnWindows.h>

#include <stdexcept>
#include <vector>

#include <Poco/Exception.h>

#include "vci/base/TextConversion.h"

namespace vci {

namespace {

const wchar_t* const LONG_FORM = L"\\\\?\\";

bool heldByAnother(const std::wstring& path, bool folder) {
    const HANDLE handle =
        ::CreateFileW(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | (folder ? FILE_FLAG_BACKUP_SEMANTICS : 0), nullptr);
    if (handle == INVALID_HANDLE_VALUE) return ::GetLastError() == ERROR_SHARING_VIOLATION;
    ::CloseHandle(handle);
    return false;
}

std::wstring fullPath(const std::wstring& path) {
    const DWORD size = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (size == 0) return path;
    std::wstring full(size, L'\0');
    const DWORD length = ::GetFullPathNameW(path.c_str(), size, &full[0], nullptr);
    if (length == 0 || length >= size) return path;
    full.resize(length);
    while (full.size() > 3 && full.back() == L'\\') full.pop_back();
    return full;
}

}  // namespace

// A file opened without delete sharing answers a removal with a sharing
// violation, a running program's file (and, on some systems, a folder with a
// held file in it) with access denied; a lock held on a range of it with a lock
// violation.
bool FilesInUse::isInUse(const std::exception& failure) {
    const auto* error = dynamic_cast<const Poco::Exception*>(&failure);
    if (error == nullptr) return false;
    const int code = error->code();
    return code == ERROR_SHARING_VIOLATION || code == ERROR_ACCESS_DENIED || code == ERROR_LOCK_VIOLATION;
}

// A folder that cannot be renamed names no file; asking each entry for delete
// access with every kind of sharing offered finds the one another program
// holds without offering it.
std::string FilesInUse::heldFileIn(const std::string& folder) {
    std::wstring top;
    try {
        top = fullPath(widen(folder));
    } catch (const std::range_error&) {
        return std::string();
    }
    const std::wstring prefix = top.rfind(L"\\\\", 0) == 0 ? std::wstring() : std::wstring(LONG_FORM);
    std::vector<std::wstring> folders{top};
    while (!folders.empty()) {
        const std::wstring current = folders.back();
        folders.pop_back();
        WIN32_FIND_DATAW found{};
        const HANDLE search = ::FindFirstFileW((prefix + current + L"\\*").c_str(), &found);
        if (search == INVALID_HANDLE_VALUE) continue;
        do {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..") continue;
            const std::wstring path = current + L"\\" + name;
            const bool isFolder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
            const bool isLink = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
            if (heldByAnother(prefix + path, isFolder)) {
                ::FindClose(search);
                try {
                    return narrow(path);
                } catch (const std::range_error&) {
                    return folder;
                }
            }
            if (isFolder && !isLink) folders.push_back(path);
        } while (::FindNextFileW(search, &found));
        ::FindClose(search);
    }
    return std::string();
}

}  // namespace vci
