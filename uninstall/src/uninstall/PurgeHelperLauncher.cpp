/*
 * Copies the helper program into a new private folder and starts that copy there, handing it the
 * installation directory and this process's id.
 */
#include "PurgeHelperLauncher.h"

#include <Poco/File.h>

#include "vci/InstallationLayout.h"
#include "vci/PlatformProfile.h"
#include "vci/VciLog.h"
#include "vci/VciUtils.h"

namespace vci {

void PurgeHelperLauncher::start(const std::string& installLocation, long long lockHandle) {
    VciLog::writeToLog(FORKING_LINE);
    const std::string helperFile = std::string(HELPER_NAME) + platform::EXECUTABLE_SUFFIX;
    const std::string source =
        InstallationLayout::join(InstallationLayout::programFolder(VciUtils::getRootOfExecution()), helperFile);

    const std::string folder = createPrivateFolder();
    Poco::File(source).copyTo(folder);
    // copyTo was given a folder, so the copy keeps its file name. The process id must stay last:
    // the Windows launcher leaves the last argument unquoted.
    spawnDetached(InstallationLayout::join(folder, helperFile), {installLocation, std::to_string(currentProcessId())},
                  folder, lockHandle);
}

}  // namespace vci
