/*
 * Supplies the POSIX side of the launcher: this process's id, which the helper waits on, and the
 * detached start that passes the lock on.
 */
#include <unistd.h>

#include <stdexcept>

#include "PurgeHelperLauncher.h"
#include "vci/ProcessLauncher.h"

namespace vci {

namespace {

const char SPAWN_FAILED[] = "Couldn't start the uninstall helper: ";

}  // namespace

long PurgeHelperLauncher::currentProcessId() {
    return static_cast<long>(getpid());
}

// The lock arrives as the helper's descriptor 3 and stays held until it ends.
long PurgeHelperLauncher::spawnDetached(const std::string& program, const std::vector<std::string>& arguments,
                                        const std::string& workingDirectory, long long lockHandle) {
    ProcessLauncher::InheritedHandle inherited;
    inherited.handle = lockHandle;
    const long helper = ProcessLauncher::startDetached(program, arguments, workingDirectory, inherited);
    // Throwing here keeps start() from finishing the lock's hand-over to a helper that does not
    // exist.
    if (helper < 0) {
        throw std::runtime_error(SPAWN_FAILED + program);
    }
    return helper;
}

}  // namespace vci
