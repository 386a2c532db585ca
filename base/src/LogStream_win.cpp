#include "vci/base/LogStream.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include "vci/base/TextConversion.h"

namespace vci {

// The temporary folder is the user's own on Windows, but a link or a folder can
// still stand at the log's name: the name is opened without following a link,
// and only a plain file is written to.
std::FILE* LogStream::openForAppend(const std::string& path, bool& refused) {
    refused = false;
    const std::wstring widePath = widen(path);
    const HANDLE file = ::CreateFileW(widePath.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        refused = ::GetFileAttributesW(widePath.c_str()) != INVALID_FILE_ATTRIBUTES;
        return nullptr;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileType(file) != FILE_TYPE_DISK || !::GetFileInformationByHandle(file, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
        ::CloseHandle(file);
        refused = true;
        return nullptr;
    }
    // Text mode, as a log is a text file here: every line feed written, those
    // inside a message too, reaches the file as CR LF.
    const int descriptor = ::_open_osfhandle(reinterpret_cast<intptr_t>(file), _O_APPEND | _O_WRONLY | _O_TEXT);
    if (descriptor < 0) {
        ::CloseHandle(file);
        return nullptr;
    }
    std::FILE* stream = ::_fdopen(descriptor, "at");
    if (stream == nullptr) ::_close(descriptor);
    return stream;
}

}  // namespace vci
