#include <windows.h>

#include <string>
#include <vector>

#include "PurgeRun.h"

namespace {

std::string narrow(const wchar_t* text) {
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 1) return std::string();
    std::string result(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, -1, &result[0], length, nullptr, nullptr);
    result.pop_back();  // the terminating NUL
    return result;
}

}  // namespace

// The arguments arrive as UTF-16 (the program is built with -municode), so a
// folder name outside the ANSI code page reaches the helper whole.
int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        args.push_back(narrow(argv[i]));
    }
    return vci::runPurgeHelper(args);
}
