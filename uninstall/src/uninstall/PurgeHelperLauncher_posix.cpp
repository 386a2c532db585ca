#include <unistd.h>

#include <Poco/Path.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "PurgeHelperLauncher.h"
#include "vci/ProcessLauncher.h"

namespace vci {

namespace {

const char FOLDER_FAILED[] = "Couldn't create a folder for the uninstall helper: ";
const char SPAWN_FAILED[] = "Couldn't start the uninstall helper: ";

}  // namespace

// The temporary directory is shared by every user: a predictable name could be
// a folder someone else planted, where they could swap the helper before it
// starts. mkdtemp makes a folder nobody else can write to.
std::string PurgeHelperLauncher::createPrivateFolder() {
    std::string pattern = Poco::Path::temp() + "vcipurge-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error(FOLDER_FAILED + std::string(std::strerror(errno)));
    }
    return pattern;
}

long PurgeHelperLauncher::currentProcessId() {
    return static_cast<long>(getpid());
}

// The lock arrives as the helper's descriptor 3 and stays held until it ends.
void PurgeHelperLauncher::spawnDetached(const std::string& program, const std::vector<std::string>& arguments,
                                        const std::string& workingDirectory, long long lockHandle) {
    ProcessLauncher::InheritedHandle inherited;
    inherited.handle = lockHandle;
    if (ProcessLauncher::startDetached(program, arguments, workingDirectory, inherited) < 0) {
        throw std::runtime_error(SPAWN_FAILED + program);
    }
}

}  // namespace vci
