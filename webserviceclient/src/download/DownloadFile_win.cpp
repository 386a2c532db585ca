#include "download/DownloadFile.h"

#include <algorithm>
#include <string>

#include <Poco/Exception.h>

#include <windows.h>

#include "vci/base/TextConversion.h"

namespace vci {

namespace {

HANDLE asHandle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

std::string errorText() { return "system error " + std::to_string(::GetLastError()); }

}  // namespace

DownloadFile::DownloadFile(const std::string& path, bool append) : path(path) {
    const std::wstring widePath = widen(path);
    // The sharing and the creation as the library's file streams use them.
    HANDLE file = ::CreateFileW(widePath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                append ? OPEN_ALWAYS : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw Poco::OpenFileException(path, errorText());
    LARGE_INTEGER zero{};
    if (append && !::SetFilePointerEx(file, zero, nullptr, FILE_END)) {
        const std::string reason = errorText();
        ::CloseHandle(file);
        throw Poco::OpenFileException(path, reason);
    }
    handle = reinterpret_cast<std::intptr_t>(file);
    open = true;
}

DownloadFile::~DownloadFile() {
    if (open) ::CloseHandle(asHandle(handle));
}

void DownloadFile::write(const char* data, std::size_t size) {
    while (size > 0) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
        DWORD count = 0;
        if (!::WriteFile(asHandle(handle), data, chunk, &count, nullptr) || count == 0) {
            throw Poco::WriteFileException(path, errorText());
        }
        data += count;
        size -= count;
    }
}

void DownloadFile::close() {
    if (!open) return;
    open = false;
    if (!::CloseHandle(asHandle(handle))) throw Poco::WriteFileException(path, errorText());
}

}  // namespace vci
