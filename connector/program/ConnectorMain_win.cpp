// The sample connector on Windows: a program without a window that is asked to
// stop through a named event of its own (the stop-event prefix and its process
// id), the form a process can be signalled by another here.

#include <windows.h>

#include <shellapi.h>

#include "ConnectorMain.h"
#include "SampleConnectorLayout.h"

namespace sampleconnector {
namespace program {

namespace {

HANDLE stopEvent = nullptr;

std::string narrow(const wchar_t* text) {
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 1) return std::string();
    std::string result(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, -1, &result[0], length, nullptr, nullptr);
    result.pop_back();
    return result;
}

std::wstring widen(const std::string& text) {
    if (text.empty()) return std::wstring();
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &wide[0], length);
    return wide;
}

}  // namespace

std::filesystem::path ownFile() {
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, &name[0], static_cast<DWORD>(name.size()));
        if (length == 0) {
            return std::filesystem::path();
        }
        if (length < name.size()) {
            name.resize(length);
            return std::filesystem::path(name);
        }
        name.resize(name.size() * 2);
    }
}

int ownProcessId() {
    return static_cast<int>(::GetCurrentProcessId());
}

// The run folder inherits the installation's permissions, which are the user's
// own below the user's profile.
bool makeOwnFolder(const std::filesystem::path& folder) {
    return ::CreateDirectoryW(folder.c_str(), nullptr) || ::GetLastError() == ERROR_ALREADY_EXISTS;
}

bool listenForStop() {
    const std::wstring name = widen(STOP_EVENT_PREFIX + std::to_string(ownProcessId()));
    stopEvent = ::CreateEventW(nullptr, TRUE, FALSE, name.c_str());
    return stopEvent != nullptr;
}

bool waitForStop(std::chrono::milliseconds interval) {
    return ::WaitForSingleObject(stopEvent, static_cast<DWORD>(interval.count())) == WAIT_OBJECT_0;
}

// A reader that has the target open without shared deletion keeps it from being
// replaced for that moment: a few tries ride that out.
bool replaceFile(const std::filesystem::path& from, const std::filesystem::path& to) {
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            return true;
        }
        const DWORD error = ::GetLastError();
        if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) {
            return false;
        }
        ::Sleep(20);
    }
    return false;
}

}  // namespace program
}  // namespace sampleconnector

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    int count = 0;
    LPWSTR* arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (arguments == nullptr) {
        return 1;
    }
    std::vector<std::string> narrowed;
    for (int i = 1; i < count; ++i) {
        narrowed.push_back(sampleconnector::program::narrow(arguments[i]));
    }
    ::LocalFree(arguments);
    return sampleconnector::runConnector(narrowed);
}
