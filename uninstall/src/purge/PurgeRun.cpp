#include "PurgeRun.h"

#include "PurgeArguments.h"
#include "PurgeHelper.h"

namespace vci {

namespace {

constexpr int EXIT_DONE = 0;
constexpr int EXIT_DIRECTORY_REFUSED = 42;
constexpr int EXIT_PROCESS_ID_REFUSED = 43;

}  // namespace

// Runs without a window or a log: the uninstaller that starts it has already
// ended, and nobody is left to read either.
int runPurgeHelper(const std::vector<std::string>& args) {
    try {
        PurgeHelper::purge(PurgeArguments::parse(args));
    } catch (const DirectoryRefused&) {
        return EXIT_DIRECTORY_REFUSED;
    } catch (const ProcessIdRefused&) {
        return EXIT_PROCESS_ID_REFUSED;
    }
    return EXIT_DONE;
}

}  // namespace vci
