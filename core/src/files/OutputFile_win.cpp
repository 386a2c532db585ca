/*
 * Writes a file through a Win32 handle, kept as an integer, which leaves Windows types out of the
 * class. Failures to create, write or close become an Error built from GetLastError, with lack of
 * space flagged. Once close or discard has run, the handle is CLOSED and the destructor has
 * nothing left to do.
 */
#include "files/OutputFile.h"

#include <windows.h>

#include "files/WindowsErrorText.h"
#include "vci/base/TextConversion.h"
#include "vci/constants/LogTexts.h"

namespace vci {

namespace {

const char* const CANNOT_CREATE = "Couldn't create ";
const char* const CANNOT_WRITE = "Couldn't write ";
const std::intptr_t CLOSED = reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE);
// WriteFile takes at most a DWORD's worth at once.
const std::size_t LARGEST_WRITE = 1u << 30;

bool isLackOfSpace(DWORD error) { return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL; }

OutputFile::Error failure(const char* action, const std::string& path, DWORD error) {
    const std::string cause = detail::windowsErrorText(error);
    if (isLackOfSpace(error)) {
        return OutputFile::Error(action + path + ": " + NOT_ENOUGH_SPACE + " (" + cause + ")", true);
    }
    return OutputFile::Error(action + path + ": " + cause, false);
}

HANDLE native(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

}  // namespace

OutputFile::OutputFile(const std::string& path) : filePath(path), handle(CLOSED) {
    // Other programs may read the file while it is written, but cannot open it for writing or
    // deletion until this handle is closed.
    const HANDLE file = ::CreateFileW(widen(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                      CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        throw failure(CANNOT_CREATE, path, ::GetLastError());
    }
    handle = reinterpret_cast<std::intptr_t>(file);
}

OutputFile::OutputFile(std::intptr_t openHandle, const std::string& path) : filePath(path), handle(openHandle) {}

OutputFile::Error OutputFile::cannotCreate(const std::string& path, long systemError) {
    return failure(CANNOT_CREATE, path, static_cast<DWORD>(systemError));
}

OutputFile::~OutputFile() {
    if (handle != CLOSED) {
        ::CloseHandle(native(handle));
    }
}

void OutputFile::write(const char* data, std::size_t size) {
    while (size > 0) {
        // 2.5 GiB goes out as requests of 1 GiB, 1 GiB and 0.5 GiB, so the cast to DWORD cuts
        // nothing off.
        const DWORD chunk = static_cast<DWORD>(size < LARGEST_WRITE ? size : LARGEST_WRITE);
        DWORD written = 0;
        if (!::WriteFile(native(handle), data, chunk, &written, nullptr)) {
            throw failure(CANNOT_WRITE, filePath, ::GetLastError());
        }
        data += written;
        size -= written;
    }
}

void OutputFile::close() {
    if (handle == CLOSED) {
        return;
    }
    const HANDLE file = native(handle);
    // Cleared before the call, so that the destructor does not close the handle again when the
    // failure below is thrown.
    handle = CLOSED;
    if (!::CloseHandle(file)) {
        throw failure(CANNOT_WRITE, filePath, ::GetLastError());
    }
}

void OutputFile::discard() noexcept {
    // The handle goes first: one opened by the path constructor shares no deletion, so DeleteFileW
    // would fail while it is open.
    if (handle != CLOSED) {
        ::CloseHandle(native(handle));
        handle = CLOSED;
    }
    ::DeleteFileW(widen(filePath).c_str());
}

}  // namespace vci
