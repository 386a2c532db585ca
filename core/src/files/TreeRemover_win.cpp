#include "files/TreeRemover.h"

#include <Poco/UnWindows.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "files/WindowsFileError.h"
#include "vci/base/TextConversion.h"

namespace vci {

namespace {

const wchar_t* const LONG_FORM = L"\\\\?\\";
const wchar_t* const LONG_FORM_UNC = L"\\\\?\\UNC\\";
const wchar_t* const DEVICE_FORM = L"\\\\.\\";

struct Entry {
    std::wstring name;
    DWORD attributes;
};

bool isFolder(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
// A junction, a symbolic link or any other reparse point is removed as itself:
// nothing outside the tree is ever reached through one.
bool isReparsePoint(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }

// The tree is reached through the long form of its full path ("\\?\C:\..."):
// no length is too long for it, and each name is taken as listed, where the
// ordinary form would drop a trailing dot or blank and name another file, or
// the folder above.
std::wstring longFormOf(const std::string& path) {
    const std::wstring wide = widen(path);
    if (wide.rfind(LONG_FORM, 0) == 0 || wide.rfind(DEVICE_FORM, 0) == 0) return wide;
    const DWORD size = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (size == 0) detail::throwWindowsFileError(::GetLastError(), path);
    std::wstring full(size, L'\0');
    const DWORD length = ::GetFullPathNameW(wide.c_str(), size, &full[0], nullptr);
    if (length == 0 || length >= size) detail::throwWindowsFileError(::GetLastError(), path);
    full.resize(length);
    // Listing appends its own separator; only a drive's root keeps one.
    while (full.size() > 3 && full.back() == L'\\') full.pop_back();
    if (full.rfind(L"\\\\", 0) == 0) return LONG_FORM_UNC + full.substr(2);
    return LONG_FORM + full;
}

// Errors name entries as the caller named the tree.
class Tree {
public:
    explicit Tree(const std::string& path) : topPath(path), top(longFormOf(path)) {}

    const std::wstring& root() const { return top; }

    [[noreturn]] void fail(DWORD error, const std::wstring& wide) const {
        std::string path = topPath;
        try {
            path += narrow(wide.substr(top.size()));
        } catch (const std::range_error&) {
            // A name that is no text; the tree it is in still says where.
        }
        detail::throwWindowsFileError(error, path);
    }

    std::vector<Entry> entriesOf(const std::wstring& folder) const {
        std::vector<Entry> entries;
        WIN32_FIND_DATAW found{};
        const HANDLE search = ::FindFirstFileW((folder + L"\\*").c_str(), &found);
        if (search == INVALID_HANDLE_VALUE) {
            const DWORD error = ::GetLastError();
            if (error == ERROR_FILE_NOT_FOUND) return entries;
            fail(error, folder);
        }
        do {
            const std::wstring name = found.cFileName;
            if (name != L"." && name != L"..") entries.push_back({name, found.dwFileAttributes});
        } while (::FindNextFileW(search, &found));
        const DWORD error = ::GetLastError();
        ::FindClose(search);
        if (error != ERROR_NO_MORE_FILES) fail(error, folder);
        return entries;
    }

    void removeFolder(const std::wstring& folder) const {
        if (!::RemoveDirectoryW(folder.c_str())) fail(::GetLastError(), folder);
    }

    void removeFile(const std::wstring& file) const {
        if (!::DeleteFileW(file.c_str())) fail(::GetLastError(), file);
    }

private:
    std::string topPath;
    std::wstring top;
};

struct Level {
    std::wstring folder;
    std::vector<std::wstring> subfolders;
};

// Removes the files and links in the folder and keeps its subfolders for later.
Level enter(const Tree& tree, const std::wstring& folder) {
    Level level{folder, {}};
    for (const Entry& entry : tree.entriesOf(folder)) {
        const std::wstring path = folder + L"\\" + entry.name;
        if (isFolder(entry.attributes) && !isReparsePoint(entry.attributes)) {
            level.subfolders.push_back(path);
        } else if (isFolder(entry.attributes)) {
            tree.removeFolder(path);
        } else {
            tree.removeFile(path);
        }
    }
    return level;
}

// One level at a time, with no recursion: a tree as deep as the long form
// allows would outgrow the stack.
void emptyTree(const Tree& tree) {
    std::vector<Level> levels;
    levels.push_back(enter(tree, tree.root()));
    while (true) {
        if (!levels.back().subfolders.empty()) {
            const std::wstring child = std::move(levels.back().subfolders.back());
            levels.back().subfolders.pop_back();
            levels.push_back(enter(tree, child));
            continue;
        }
        if (levels.size() == 1) return;
        const std::wstring done = std::move(levels.back().folder);
        levels.pop_back();
        tree.removeFolder(done);
    }
}

}  // namespace

void TreeRemover::emptyFolder(std::intptr_t, const std::string& path) { emptyTree(Tree(path)); }

void TreeRemover::removeTree(const std::string& path) {
    const Tree tree(path);
    const DWORD attributes = ::GetFileAttributesW(tree.root().c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) tree.fail(::GetLastError(), tree.root());
    if (!isFolder(attributes)) {
        tree.removeFile(tree.root());
    } else {
        if (!isReparsePoint(attributes)) emptyTree(tree);
        tree.removeFolder(tree.root());
    }
}

}  // namespace vci
