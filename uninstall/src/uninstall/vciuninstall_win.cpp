#include <windows.h>

#include <shellapi.h>

#include "vciuninstall.h"

// A Windows process keeps all 32 bits of its exit code.
bool vci::endsAsSuccess(int exitCode) {
    return exitCode == 0;
}

// A program without a window: its arguments come from its own command line,
// split as the C runtime would.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    int count = 0;
    LPWSTR* split = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::wstring> arguments;
    for (int i = 1; split != nullptr && i < count; ++i) {
        arguments.emplace_back(split[i]);
    }
    ::LocalFree(split);
    return vci::runUninstaller(arguments);
}
