#include "PurgeRun.h"

#include "PurgeArguments.h"
#include "PurgeHelper.h"
#include "vci/constants/ExitCodes.h"

namespace vci {

// Runs without a window or a log: the uninstaller that starts it has already
// ended, and nobody is left to read either.
int runPurgeHelper(const std::vector<std::string>& args) {
    try {
        PurgeHelper::purge(PurgeArguments::parse(args));
    } catch (const DirectoryRefused&) {
        return ExitCodes::PURGE_DIRECTORY_REFUSED;
    } catch (const ProcessIdRefused&) {
        return ExitCodes::PURGE_PROCESS_ID_REFUSED;
    }
    return ExitCodes::SUCCESS;
}

}  // namespace vci
