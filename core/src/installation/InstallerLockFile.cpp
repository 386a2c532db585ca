#include "vci/InstallerLockFile.h"

#include <Poco/Environment.h>
#include <Poco/File.h>

#include <thread>

#include "vci/InstallationLayout.h"
#include "vci/VciConstants.h"
#include "vci/VciLog.h"

namespace vci {

InstallerLockFile::InstallerLockFile(const std::string& installRoot)
    : lockPath(InstallationLayout::join(installRoot, INSTALLER_LOCK_FILE)) {
    Poco::File(installRoot).createDirectories();
    fileHandle = openLockFile(lockPath);
}

InstallerLockFile::~InstallerLockFile() { closeHandle(fileHandle); }

bool InstallerLockFile::lock(std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (!tryLock()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(RETRY_INTERVAL);
    }
    return true;
}

std::chrono::seconds InstallerLockFile::configuredWait() {
    const std::string text = Poco::Environment::get(ENV_LOCK_WAIT_SECONDS, "");
    try {
        std::size_t used = 0;
        const unsigned long seconds = std::stoul(text, &used);
        if (used == text.size() && text.find('-') == std::string::npos) {
            return std::chrono::seconds(seconds);
        }
    } catch (const std::exception&) {
        // Unset or not a number: the default applies.
    }
    return std::chrono::seconds(DEFAULT_LOCK_WAIT_SECONDS);
}

std::unique_ptr<InstallerLockFile> InstallerLockFile::acquireForRun(const std::string& installRoot) {
    const NativeHandle handedOver = takeHandedOverHandle();
    auto lockFile = std::make_unique<InstallerLockFile>(installRoot);
    if (handedOver != NO_HANDLE && lockFile->adopt(handedOver)) {
        VciLog::writeToLog(LOCK_ADOPTED_LINE + std::string(LOCATION_SEPARATOR) + lockFile->path());
        return lockFile;
    }
    if (lockFile->tryLock()) return lockFile;

    const std::chrono::seconds wait = configuredWait();
    VciLog::writeToLog(LOCK_WAITING_LINE + std::string(LOCATION_SEPARATOR) + lockFile->path());
    if (lockFile->lock(wait)) {
        VciLog::writeToLog(LOCK_ACQUIRED_LINE);
        return lockFile;
    }
    VciLog::writeToLog(LOCK_GAVE_UP_LINE + std::to_string(wait.count()));
    return nullptr;
}

}  // namespace vci
