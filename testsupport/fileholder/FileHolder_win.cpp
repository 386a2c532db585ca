// Holds a file (or folder) open the way a virus scanner or an indexer does:
// readable by others, never deletable, until told to let go or for at most the
// given time.
//
//   fileholder <path> <ready marker> <release marker> <seconds>
//
// Writes the ready marker once the file is held ("held", or "failed <error>").

#include <windows.h>

#include <cwchar>
#include <string>

namespace {

void writeMarker(const wchar_t* path, const std::string& text) {
    const HANDLE marker = ::CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (marker == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    ::WriteFile(marker, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    ::CloseHandle(marker);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 5) return 2;
    const HANDLE held = ::CreateFileW(argv[1], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (held == INVALID_HANDLE_VALUE) {
        writeMarker(argv[2], "failed " + std::to_string(::GetLastError()));
        return 1;
    }
    writeMarker(argv[2], "held");
    const ULONGLONG end = ::GetTickCount64() + 1000ULL * std::wcstoul(argv[4], nullptr, 10);
    while (::GetTickCount64() < end && ::GetFileAttributesW(argv[3]) == INVALID_FILE_ATTRIBUTES) ::Sleep(20);
    ::CloseHandle(held);
    return 0;
}
