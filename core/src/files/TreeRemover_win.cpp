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
// the folder above. The walk goes by path, not relative to open folders as on
// Linux: the Win32 interface has no open relative to a folder handle (only the
// native NtCreateFile has), and the trees removed here lie in the user's own
// profile and temporary folder, which no other user can write to, so nobody
// else can swap a folder for a link while the walk is under way.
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

// Neither a read-only file nor a read-only folder can be removed as it is, and
// the entry is going anyway. The entry itself is opened, a link included, so
// that nothing it points at changes. When that fails, the removal that follows
// fails and says why.
void clearReadOnly(const std::wstring& path, DWORD attributes) {
    if ((attributes & FILE_ATTRIBUTE_READONLY) == 0) return;
    const HANDLE entry = ::CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (entry == INVALID_HANDLE_VALUE) return;
    FILE_BASIC_INFO basic{};  // times of zero stay as they are
    basic.FileAttributes = attributes & ~FILE_ATTRIBUTE_READONLY;
    if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    ::SetFileInformationByHandle(entry, FileBasicInfo, &basic, sizeof basic);
    ::CloseHandle(entry);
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

    void removeFolder(const std::wstring& folder, DWORD attributes) const {
        clearReadOnly(folder, attributes);
        if (!::RemoveDirectoryW(folder.c_str())) fail(::GetLastError(), folder);
    }

    void removeFile(const std::wstring& file, DWORD attributes) const {
        clearReadOnly(file, attributes);
        if (!::DeleteFileW(file.c_str())) fail(::GetLastError(), file);
    }

private:
    std::string topPath;
    std::wstring top;
};

// A folder's path and its attributes as listed in its parent.
struct Folder {
    std::wstring path;
    DWORD attributes;
};

struct Level {
    Folder folder;
    std::vector<Folder> subfolders;
};

// Removes the files and links in the folder and keeps its subfolders for later.
Level enter(const Tree& tree, Folder folder) {
    Level level{std::move(folder), {}};
    for (const Entry& entry : tree.entriesOf(level.folder.path)) {
        std::wstring path = level.folder.path + L"\\" + entry.name;
        if (isFolder(entry.attributes) && !isReparsePoint(entry.attributes)) {
            level.subfolders.push_back({std::move(path), entry.attributes});
        } else if (isFolder(entry.attributes)) {
            tree.removeFolder(path, entry.attributes);
        } else {
            tree.removeFile(path, entry.attributes);
        }
    }
    return level;
}

// One level at a time, with no recursion: a tree as deep as the long form
// allows would outgrow the stack.
void emptyTree(const Tree& tree) {
    std::vector<Level> levels;
    levels.push_back(enter(tree, {tree.root(), 0}));
    while (true) {
        if (!levels.back().subfolders.empty()) {
            Folder child = std::move(levels.back().subfolders.back());
            levels.back().subfolders.pop_back();
            levels.push_back(enter(tree, std::move(child)));
            continue;
        }
        if (levels.size() == 1) return;
        const Folder done = std::move(levels.back().folder);
        levels.pop_back();
        tree.removeFolder(done.path, done.attributes);
    }
}

}  // namespace

void TreeRemover::emptyFolder(std::intptr_t, const std::string& path) { emptyTree(Tree(path)); }

void TreeRemover::removeTree(const std::string& path) {
    const Tree tree(path);
    const DWORD attributes = ::GetFileAttributesW(tree.root().c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) tree.fail(::GetLastError(), tree.root());
    if (!isFolder(attributes)) {
        tree.removeFile(tree.root(), attributes);
    } else {
        if (!isReparsePoint(attributes)) emptyTree(tree);
        tree.removeFolder(tree.root(), attributes);
    }
}

}  // namespace vci
