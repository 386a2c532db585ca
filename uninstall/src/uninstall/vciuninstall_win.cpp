#include <string>
#include <vector>

#include "vciuninstall.h"

// A Windows process keeps all 32 bits of its exit code.
bool vci::endsAsSuccess(int exitCode) {
    return exitCode == 0;
}

// A program without a window or a console that enters through wmain all the
// same: its arguments are the C runtime's UTF-16 vector, which reads a doubled
// quote inside quotes as one quote and goes on with the argument, where the
// shell's splitter ends it.
int wmain(int argc, wchar_t** argv) {
    std::vector<std::wstring> arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.emplace_back(argv[i]);
    }
    return vci::runUninstaller(arguments);
}
