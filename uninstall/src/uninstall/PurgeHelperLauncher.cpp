#include "PurgeHelperLauncher.h"

#include <Poco/File.h>

#include "vci/PlatformProfile.h"
#include "vci/VciLog.h"
#include "vci/VciUtils.h"

namespace vci {

void PurgeHelperLauncher::start(const std::string& installLocation) {
    VciLog::writeToLog(FORKING_LINE);
    const std::string separator = platform::PATH_SEPARATOR;
    const std::string helperFile = std::string(HELPER_NAME) + platform::EXECUTABLE_SUFFIX;
    const std::string source =
        VciUtils::getRootOfExecution() + separator + "bin" + separator + platform::PLATFORM_TAG + separator + helperFile;

    const std::string folder = createPrivateFolder();
    Poco::File(source).copyTo(folder);
    spawnDetached(folder + separator + helperFile, {installLocation, std::to_string(currentProcessId())}, folder);
}

}  // namespace vci
