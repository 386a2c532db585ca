#include <stdexcept>
#include <string>
#include <vector>

#include "PurgeRun.h"
#include "vci/base/TextConversion.h"

// The arguments arrive as UTF-16 (the program is built with -municode), so a
// folder name outside the ANSI code page reaches the helper whole. One that is
// no text (an unpaired surrogate) names no folder the helper could reach in
// UTF-8: it goes on as the empty text, which is refused as a directory and as a
// process id alike.
int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        try {
            args.push_back(vci::narrow(argv[i]));
        } catch (const std::range_error&) {
            args.emplace_back();
        }
    }
    return vci::runPurgeHelper(args);
}
