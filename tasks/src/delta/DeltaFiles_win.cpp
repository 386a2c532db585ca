#include "delta/DeltaFiles.h"

#include <windows.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "vci/base/TextConversion.h"

namespace vci {
namespace deltafiles {

namespace {

// The folders on the way to an installed file stay open, without delete or
// rename sharing, until the file itself is open: nobody can swap one for a
// link between its check and the file's open.
struct OpenFolders {
    std::vector<HANDLE> handles;
    ~OpenFolders() {
        for (HANDLE handle : handles) ::CloseHandle(handle);
    }
};

std::wstring wideOf(const std::string& path) {
    std::wstring wide = widen(path);
    for (wchar_t& character : wide) {
        if (character == L'/') character = L'\\';
    }
    return wide;
}

// Opens a name as it is, a link or junction included (never what it leads to),
// and refuses a link.
HANDLE openWithoutFollowing(const std::wstring& path, DWORD access, DWORD flags, const std::string& shown) {
    const HANDLE handle = ::CreateFileW(path.c_str(), access, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                        flags | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) throw std::runtime_error("Cannot open the installed file: " + shown);
    BY_HANDLE_FILE_INFORMATION information{};
    if (!::GetFileInformationByHandle(handle, &information)) {
        ::CloseHandle(handle);
        throw std::runtime_error("Cannot open the installed file: " + shown);
    }
    if (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        ::CloseHandle(handle);
        throw std::runtime_error("A link in the installed version: " + shown);
    }
    return handle;
}

DWORD attributesOf(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION information{};
    return ::GetFileInformationByHandle(handle, &information) ? information.dwFileAttributes : 0;
}

}  // namespace

// Windows keeps no permission bits. The handle is the file's own, opened after
// every folder on the way was opened and found to be no link.
EarlierFile::EarlierFile(const std::string& folder, const std::string& relative)
    : handle(0), folderHandle(0), path(folder + "/" + relative) {
    OpenFolders folders;
    std::wstring current = wideOf(folder);
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = relative.find('/', start);
        current += L"\\" + wideOf(relative.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos) break;
        const HANDLE step = openWithoutFollowing(current, FILE_READ_ATTRIBUTES, FILE_FLAG_BACKUP_SEMANTICS, path);
        folders.handles.push_back(step);
        if ((attributesOf(step) & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            throw std::runtime_error("Cannot open the installed file: " + path);
        }
        start = slash + 1;
    }
    const HANDLE file =
        openWithoutFollowing(current, GENERIC_READ, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_SEQUENTIAL_SCAN, path);
    if (attributesOf(file) & FILE_ATTRIBUTE_DIRECTORY || ::GetFileType(file) != FILE_TYPE_DISK) {
        ::CloseHandle(file);
        throw std::runtime_error("Not a regular file: " + path);
    }
    handle = reinterpret_cast<std::intptr_t>(file);
}

EarlierFile::~EarlierFile() { ::CloseHandle(reinterpret_cast<HANDLE>(handle)); }

// A running program cannot be deleted by any of its names here, so an old
// version sharing files with the new one could not be removed while the new
// one runs: files are always copied.
bool EarlierFile::linkTo(const std::string&) { return false; }

std::size_t EarlierFile::read(char* data, std::size_t size) {
    DWORD count = 0;
    const DWORD asked = size > MAXDWORD ? MAXDWORD : static_cast<DWORD>(size);
    if (!::ReadFile(reinterpret_cast<HANDLE>(handle), data, asked, &count, nullptr)) {
        throw std::runtime_error("Cannot read " + path);
    }
    return count;
}

// Made only when nothing is there under the name: a name planted in the staging
// folder in the meantime, a link included, fails the creation itself.
NewFile::NewFile(const std::string& path) : handle(0), path(path) {
    const HANDLE file = ::CreateFileW(wideOf(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        throw std::runtime_error("Cannot create " + path +
                                 (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? ": already there" : ""));
    }
    handle = reinterpret_cast<std::intptr_t>(file);
}

NewFile::~NewFile() {
    if (handle != 0) ::CloseHandle(reinterpret_cast<HANDLE>(handle));
}

void NewFile::write(const char* data, std::size_t size) {
    const auto file = reinterpret_cast<HANDLE>(handle);
    while (size > 0) {
        const DWORD asked = size > MAXDWORD ? MAXDWORD : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!::WriteFile(file, data, asked, &written, nullptr) || written == 0) {
            throw std::runtime_error("Cannot write " + path);
        }
        data += written;
        size -= written;
    }
}

void NewFile::finish(unsigned) {
    const auto file = reinterpret_cast<HANDLE>(handle);
    handle = 0;
    if (!::CloseHandle(file)) throw std::runtime_error("Cannot write " + path);
}

bool keepsModes() { return false; }

unsigned modeOf(const std::string&) { return 0; }

}  // namespace deltafiles
}  // namespace vci
