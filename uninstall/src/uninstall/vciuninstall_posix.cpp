#include "vci/base/TextConversion.h"
#include "vciuninstall.h"

// Only the low byte of an exit status survives.
bool vci::endsAsSuccess(int exitCode) {
    return (exitCode & 0xff) == 0;
}

// The UTF-8 arguments are widened once, as the properties read them.
int main(int argc, char** argv) {
    std::vector<std::wstring> arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.push_back(vci::widen(argv[i]));
    }
    return vci::runUninstaller(arguments);
}
