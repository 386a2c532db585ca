/*
 * Reads a file on Windows by absolute offset. The constructor opens it and records its length,
 * readAt gathers bytes until the request is met or the file ends, and the destructor closes the
 * handle. Since each read carries its own position, copiers on several threads can share one
 * object.
 */
#include "archive/ArchiveFile.h"

#include <windows.h>

#include <stdexcept>

#include "files/WindowsErrorText.h"
#include "vci/base/TextConversion.h"

namespace vci {

namespace {

const char* const CANNOT_READ = "Couldn't read ";
// ReadFile takes at most a DWORD's worth at once.
const std::size_t LARGEST_READ = 1u << 30;

HANDLE native(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

}  // namespace

ArchiveFile::ArchiveFile(const std::string& path)
    : filePath(path), handle(reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE)) {
    const HANDLE file = ::CreateFileW(widen(path).c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    LARGE_INTEGER fileSize{};
    if (file == INVALID_HANDLE_VALUE || !::GetFileSizeEx(file, &fileSize)) {
        // The destructor does not run when a constructor throws, so the handle is closed here.
        if (file != INVALID_HANDLE_VALUE) ::CloseHandle(file);
        throw std::runtime_error(CANNOT_OPEN + path);
    }
    handle = reinterpret_cast<std::intptr_t>(file);
    length = static_cast<std::uint64_t>(fileSize.QuadPart);
}

ArchiveFile::~ArchiveFile() { ::CloseHandle(native(handle)); }

std::size_t ArchiveFile::readAt(std::uint64_t offset, char* buffer, std::size_t count) const {
    std::size_t done = 0;
    while (done < count) {
        const std::uint64_t at = offset + done;
        // The 64-bit offset travels as two halves: 0x100000005 gives Offset 5 and OffsetHigh 1.
        OVERLAPPED position{};
        position.Offset = static_cast<DWORD>(at & 0xffffffffu);
        position.OffsetHigh = static_cast<DWORD>(at >> 32);
        const std::size_t wanted = count - done < LARGEST_READ ? count - done : LARGEST_READ;
        DWORD got = 0;
        if (!::ReadFile(native(handle), buffer + done, static_cast<DWORD>(wanted), &got, &position)) {
            const DWORD error = ::GetLastError();
            // With an explicit position, reading past the end fails with this code; it means a
            // short count, not an error.
            if (error == ERROR_HANDLE_EOF) break;
            throw std::runtime_error(CANNOT_READ + filePath + ": " + detail::windowsErrorText(error));
        }
        if (got == 0) break;
        done += got;
    }
    return done;
}

}  // namespace vci
