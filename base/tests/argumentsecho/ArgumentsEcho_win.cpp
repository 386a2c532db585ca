// Writes the arguments this program's runtime split out of its command line,
// argv[0] included, into the file VCI_ARGUMENTS_FILE names: each one in UTF-8
// and ended by a NUL, which no argument can hold.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "vci/base/TextConversion.h"

int wmain(int argc, wchar_t** argv) {
    const wchar_t* file = _wgetenv(L"VCI_ARGUMENTS_FILE");
    if (file == nullptr) return 2;
    std::FILE* out = _wfopen(file, L"wb");
    if (out == nullptr) return 3;
    for (int i = 0; i < argc; ++i) {
        const std::string argument = vci::narrow(argv[i]);
        std::fwrite(argument.c_str(), 1, argument.size() + 1, out);
    }
    return std::fclose(out) == 0 ? 0 : 4;
}
