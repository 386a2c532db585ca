#include <string>

#include "vci/VciLog.h"
#include "vci/constants/ExitCodes.h"
#include "vci/constants/LogTexts.h"
#include "vci/installer/Workflow.h"

namespace vci {

// A process ends with the low eight bits of its code, so a code outside 1..255
// (a hook's result of 256, 322 or 344, say) would read as success, a hand-over
// or a failed launch.
int Workflow::exitCodeFor(int failureCode) {
    if (failureCode >= 1 && failureCode <= 255) return failureCode;
    VciLog::writeToLog(HOOK_CODE_OUT_OF_RANGE + std::to_string(failureCode));
    return ExitCodes::GENERAL_FAILURE;
}

}  // namespace vci
