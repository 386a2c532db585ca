// The sample connector on Windows: a program without a window that is asked to
// stop through a named event of its own (the stop-event prefix and its process
// id), the form a process can be signalled by another here.

#include <windows.h>

#include <shellapi.h>

#include "ConnectorMain.h"
#include "SampleConnectorLayout.h"
#include "WindowsCalls_win.h"
#include "vci/base/TextConversion.h"

namespace sampleconnector {
namespace program {

namespace {

HANDLE stopEvent = nullptr;

}  // namespace

std::filesystem::path ownFile() { return windows::ownFile(); }

int ownProcessId() {
    return static_cast<int>(::GetCurrentProcessId());
}

// The run folder inherits the installation's permissions, which are the user's
// own below the user's profile.
bool makeOwnFolder(const std::filesystem::path& folder) {
    return ::CreateDirectoryW(folder.c_str(), nullptr) || ::GetLastError() == ERROR_ALREADY_EXISTS;
}

bool listenForStop() {
    const std::wstring name = vci::widen(STOP_EVENT_PREFIX + std::to_string(ownProcessId()));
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
        narrowed.push_back(vci::narrow(arguments[i]));
    }
    ::LocalFree(arguments);
    return sampleconnector::runConnector(narrowed);
}
