#include "PurgeRun.h"

#include "PurgeArguments.h"
#include "PurgeHelper.h"
#include "PurgeReport.h"
#include "vci/constants/ExitCodes.h"

namespace vci {

// Runs without a window: the uninstaller that starts it has already ended. What
// it had to leave goes to the uninstaller's log, where support looks.
int runPurgeHelper(const std::vector<std::string>& args) {
    try {
        const PurgeArguments arguments = PurgeArguments::parse(args);
        const std::vector<std::string> leftBehind = PurgeHelper::purge(arguments);
        if (!arguments.logFile.empty()) PurgeReport::leftBehind(arguments.logFile, leftBehind);
    } catch (const DirectoryRefused&) {
        return ExitCodes::PURGE_DIRECTORY_REFUSED;
    } catch (const ProcessIdRefused&) {
        return ExitCodes::PURGE_PROCESS_ID_REFUSED;
    }
    return ExitCodes::SUCCESS;
}

}  // namespace vci
