#include "tempspace/PrivateFolder.h"

#include <windows.h>

#include <random>
#include <vector>
#include <stdexcept>

#include "files/TreeRemover.h"
#include "files/WindowsErrorText.h"
#include "vci/base/TextConversion.h"

// On Windows the temporary directory is the user's own, so a fresh folder with a
// name nobody can guess is private enough. A run holds its folders with a handle
// open without FILE_SHARE_DELETE: as long as it lives, nobody can remove or
// rename the folder, and an open that asks for delete access fails; what is in
// the folder can still be listed, made and removed. A folder that can be opened
// with delete access is held by no living run; handles go with the process, so
// a folder of a killed run becomes stale by itself.

namespace vci {

namespace {

const PrivateFolder::NativeHandle NO_HANDLE = reinterpret_cast<PrivateFolder::NativeHandle>(INVALID_HANDLE_VALUE);

std::string joined(const std::string& parent, const std::string& name) {
    return !parent.empty() && (parent.back() == '\\' || parent.back() == '/') ? parent + name : parent + "\\" + name;
}

std::string randomName(const std::string& prefix) {
    static constexpr char LETTERS[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    std::uniform_int_distribution<std::size_t> pick(0, sizeof(LETTERS) - 2);
    std::string name = prefix;
    for (int i = 0; i < 12; ++i) name += LETTERS[pick(random)];
    return name;
}

// A reparse point (a junction, a link) is opened as itself and then refused.
HANDLE openFolder(const std::string& path, DWORD access, DWORD share) {
    const HANDLE handle =
        ::CreateFileW(widen(path).c_str(), access, share, nullptr, OPEN_EXISTING,
                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return handle;
    BY_HANDLE_FILE_INFORMATION information{};
    if (!::GetFileInformationByHandle(handle, &information) ||
        (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        ::CloseHandle(handle);
        return INVALID_HANDLE_VALUE;
    }
    return handle;
}

HANDLE holdFolder(const std::string& path) {
    return openFolder(path, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE);
}

// Succeeds only when no run holds the folder; from then on none can take it.
HANDLE openAlone(const std::string& path) {
    return openFolder(path, DELETE | FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES, FILE_SHARE_READ);
}

// The folder's entries as read through the handle itself. Listing by name would
// open the folder a second time, and where that open offers no delete sharing
// (Wine's does not) our own delete access refuses it.
bool entriesThrough(HANDLE folder, std::vector<std::wstring>& names) {
    std::vector<unsigned char> buffer(64 * 1024);
    FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;
    while (::GetFileInformationByHandleEx(folder, kind, buffer.data(), static_cast<DWORD>(buffer.size()))) {
        kind = FileIdBothDirectoryInfo;
        std::size_t offset = 0;
        while (true) {
            const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer.data() + offset);
            const std::wstring name(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
            if (name != L"." && name != L"..") names.push_back(name);
            if (entry->NextEntryOffset == 0) break;
            offset += entry->NextEntryOffset;
        }
    }
    return ::GetLastError() == ERROR_NO_MORE_FILES;
}

// Empties the folder and removes it through the handle that keeps other runs
// out, so that no run can take it between the two. The name is only marked for
// removal and goes when the handle closes.
bool removeAlone(HANDLE alone, const std::string& path) {
    std::vector<std::wstring> names;
    bool emptied = entriesThrough(alone, names);
    for (const std::wstring& name : names) {
        try {
            TreeRemover::removeTree(path + "\\" + narrow(name));
        } catch (const std::exception&) {
            emptied = false;
        }
    }
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    const bool marked =
        emptied && ::SetFileInformationByHandle(alone, FileDispositionInfo, &disposition, sizeof(disposition));
    ::CloseHandle(alone);
    return marked;
}

}  // namespace

PrivateFolder::PrivateFolder(std::string parent, std::string name, NativeHandle parentHandle, NativeHandle handle)
    : folderPath(joined(parent, name)), folderName(std::move(name)), parentHandle(parentHandle), handle(handle) {}

PrivateFolder::~PrivateFolder() { close(); }

void PrivateFolder::close() {
    if (handle != NO_HANDLE) ::CloseHandle(reinterpret_cast<HANDLE>(handle));
    handle = NO_HANDLE;
    parentHandle = NO_HANDLE;
}

std::unique_ptr<PrivateFolder> PrivateFolder::create(const std::string& parent, const std::string& prefix) {
    // A taken name, or a sweep of another run that takes a brand-new folder for
    // stale before we hold it: then we make another one.
    DWORD lastError = ERROR_SUCCESS;
    for (int attempt = 0; attempt < 8; ++attempt) {
        const std::string name = randomName(prefix);
        if (!::CreateDirectoryW(widen(joined(parent, name)).c_str(), nullptr)) {
            lastError = ::GetLastError();
            if (lastError == ERROR_ALREADY_EXISTS) continue;
            throw std::runtime_error("Couldn't create a temporary folder in " + parent + ": " +
                                     detail::windowsErrorText(lastError));
        }
        std::unique_ptr<PrivateFolder> folder = adopt(parent, name);
        if (folder) return folder;
    }
    throw std::runtime_error("Couldn't keep a temporary folder in " + parent);
}

std::unique_ptr<PrivateFolder> PrivateFolder::adopt(const std::string& parent, const std::string& name) {
    const HANDLE handle = holdFolder(joined(parent, name));
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    return std::unique_ptr<PrivateFolder>(
        new PrivateFolder(parent, name, NO_HANDLE, reinterpret_cast<NativeHandle>(handle)));
}

bool PrivateFolder::removeIfUnused() {
    if (handle == NO_HANDLE) return false;
    close();
    const HANDLE alone = openAlone(folderPath);
    return alone != INVALID_HANDLE_VALUE && removeAlone(alone, folderPath);
}

bool PrivateFolder::removeIfEmpty() {
    if (handle == NO_HANDLE) return false;
    close();
    return ::RemoveDirectoryW(widen(folderPath).c_str()) != 0;
}

bool PrivateFolder::removeIfStale(const std::string& parent, const std::string& name) {
    const std::string path = joined(parent, name);
    const HANDLE alone = openAlone(path);
    return alone != INVALID_HANDLE_VALUE && removeAlone(alone, path);
}

std::vector<std::string> PrivateFolder::namesIn(const std::string& parent, const std::string& prefix) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileW(widen(joined(parent, "*")).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        const std::string name = narrow(found.cFileName);
        if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0) names.push_back(name);
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    return names;
}

}  // namespace vci
