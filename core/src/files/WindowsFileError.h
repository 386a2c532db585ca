#pragma once

// Raises the file-system exception of Poco that matches a Windows error code, so
// that the Windows halves of the file operations fail as the portable callers
// expect (FileNotFoundException, FileAccessDeniedException, ...).

#include <Poco/UnWindows.h>

#include <string>

#include <Poco/Exception.h>

#include "files/WindowsErrorText.h"

namespace vci {
namespace detail {

[[noreturn]] inline void throwWindowsFileError(DWORD error, const std::string& path) {
    const int code = static_cast<int>(error);
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            throw Poco::FileNotFoundException(path, code);
        case ERROR_ACCESS_DENIED:
            throw Poco::FileAccessDeniedException(path, code);
        case ERROR_WRITE_PROTECT:
            throw Poco::FileReadOnlyException(path, code);
        case ERROR_DIR_NOT_EMPTY:
        case ERROR_ALREADY_EXISTS:
        case ERROR_FILE_EXISTS:
            throw Poco::DirectoryNotEmptyException(path, code);
        default:
            throw Poco::FileException(windowsErrorText(error), path, code);
    }
}

}  // namespace detail
}  // namespace vci
