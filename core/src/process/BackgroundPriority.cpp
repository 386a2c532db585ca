#include "vci/BackgroundPriority.h"

#include <stdexcept>

#include "vci/VciLog.h"
#include "vci/constants/LogTexts.h"

namespace vci {

void BackgroundPriority::lowerForBackgroundRun() {
    try {
        VciLog::writeToLog(BACKGROUND_PRIORITY_LINE + lowerProcessPriority());
    } catch (const std::exception& failure) {
        VciLog::writeToLog(BACKGROUND_PRIORITY_FAILED_LINE + std::string(failure.what()));
    }
}

}  // namespace vci
