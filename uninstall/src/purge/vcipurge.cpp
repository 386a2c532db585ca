#include <string>
#include <vector>

#include "PurgeArguments.h"
#include "PurgeHelper.h"

namespace {

constexpr int EXIT_DONE = 0;
constexpr int EXIT_DIRECTORY_REFUSED = 42;
constexpr int EXIT_PROCESS_ID_REFUSED = 43;

}  // namespace

// Runs without a window or a log: the uninstaller that starts it has already
// ended, and nobody is left to read either.
int main(int argc, char** argv) {
    try {
        const std::vector<std::string> args(argv + 1, argv + argc);
        vci::PurgeHelper::purge(vci::PurgeArguments::parse(args));
    } catch (const vci::DirectoryRefused&) {
        return EXIT_DIRECTORY_REFUSED;
    } catch (const vci::ProcessIdRefused&) {
        return EXIT_PROCESS_ID_REFUSED;
    }
    return EXIT_DONE;
}
