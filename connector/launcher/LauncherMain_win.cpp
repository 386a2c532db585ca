// The sample connector's launcher on Windows: starts the connector program
// beside it with the same arguments and lives as long as it does, ending with
// its exit code, so a launcher that keeps running means a running connector.

#include <windows.h>

#include <filesystem>
#include <string>

#include "SampleConnectorLayout.h"
#include "WindowsCalls_win.h"
#include "vci/base/WindowsCommandLine.h"

namespace {

// The arguments exactly as this launcher received them: its command line after
// the program name, which ends at the closing quote or at the first blank.
std::wstring argumentsText(const wchar_t* line) {
    const wchar_t* rest = line;
    if (*rest == L'"') {
        ++rest;
        while (*rest != L'\0' && *rest != L'"') ++rest;
        if (*rest == L'"') ++rest;
    } else {
        while (*rest != L'\0' && *rest != L' ' && *rest != L'\t') ++rest;
    }
    while (*rest == L' ' || *rest == L'\t') ++rest;
    return rest;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    const std::filesystem::path self = sampleconnector::windows::ownFile();
    if (self.empty()) {
        return 1;
    }
    const std::wstring connector = (self.parent_path() / sampleconnector::CONNECTOR_PROGRAM).wstring();
    // The arguments go on as the text they came in, never split and joined again.
    std::wstring commandLine = vci::windowsCommandLine({connector});
    const std::wstring arguments = argumentsText(::GetCommandLineW());
    if (!arguments.empty()) {
        commandLine += L" " + arguments;
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(connector.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                          &process)) {
        return 127;
    }
    ::CloseHandle(process.hThread);
    DWORD exitCode = 1;
    ::WaitForSingleObject(process.hProcess, INFINITE);
    ::GetExitCodeProcess(process.hProcess, &exitCode);
    ::CloseHandle(process.hProcess);
    return static_cast<int>(exitCode);
}
