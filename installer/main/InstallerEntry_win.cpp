#include <string>
#include <vector>

#include "vci/installer/InstallerMain.h"

#include <windows.h>
#include <shellapi.h>

// A GUI program: the text Windows hands over is narrow and unsplit, so the
// command line is read again as UTF-16 and split the way the shell splits it.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    return vci::InstallerMain::run([] {
        int count = 0;
        wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
        std::vector<std::wstring> arguments;
        for (int index = 1; argv != nullptr && index < count; ++index) {
            arguments.emplace_back(argv[index]);
        }
        LocalFree(argv);
        return arguments;
    });
}
