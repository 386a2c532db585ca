#include "PurgeHelperLauncher.h"

#include <Poco/File.h>

#include <stdexcept>

#include "vci/InstallationLayout.h"
#include "vci/InstallerLockFile.h"
#include "vci/PlatformProfile.h"
#include "vci/TemporarySpace.h"
#include "vci/VciLog.h"
#include "vci/VciUtils.h"

namespace vci {

namespace {

const char FOLDER_FAILED[] = "Couldn't create a folder for the uninstall helper: ";
const char FOLDER_PREFIX[] = "vcipurge-";

}  // namespace

// A folder made new and owner-only: in a shared temporary directory, one at a
// name someone else could predict and plant first would let them swap the
// helper before it starts. Its name is random, as the helper's copy cannot
// remove its own folder, and a name made of the process id would meet such a
// leftover once the id comes round again.
std::string PurgeHelperLauncher::createPrivateFolder() {
    try {
        return TemporarySpace::createLastingFolder(FOLDER_PREFIX);
    } catch (const std::runtime_error& failure) {
        throw std::runtime_error(FOLDER_FAILED + std::string(failure.what()));
    }
}

void PurgeHelperLauncher::start(const std::string& installLocation, InstallerLockFile* lock) {
    VciLog::writeToLog(FORKING_LINE);
    const std::string helperFile = std::string(HELPER_NAME) + platform::EXECUTABLE_SUFFIX;
    const std::string source =
        InstallationLayout::join(InstallationLayout::programFolder(VciUtils::getRootOfExecution()), helperFile);

    const std::string folder = createPrivateFolder();
    Poco::File(source).copyTo(folder);
    const long helper =
        spawnDetached(InstallationLayout::join(folder, helperFile),
                      {installLocation, std::to_string(currentProcessId()), VciLog::getLogFilePath()}, folder,
                      lock != nullptr && lock->isHeld() ? lock->handle() : InstallerLockFile::NO_HANDLE);
    if (lock != nullptr) lock->finishHandOver(helper);
}

}  // namespace vci
