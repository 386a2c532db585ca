#include <windows.h>

#include <stdexcept>

#include "PurgeHelperLauncher.h"
#include "vci/ProcessLauncher.h"
#include "vci/VciConstants.h"
#include "vci/base/TextConversion.h"
#include "vci/base/WindowsCommandLine.h"

namespace vci {

namespace {

const char SPAWN_FAILED[] = "Couldn't start the uninstall helper: ";
const char LINE_TOO_LONG[] = "The uninstall helper's command line would be longer than 1024 characters: ";

// The helper reads a command line of this many characters at most; a longer one
// is refused rather than cut, as a cut path could name another folder.
constexpr std::size_t MAX_COMMAND_LINE = 1024;

}  // namespace

long PurgeHelperLauncher::currentProcessId() {
    return static_cast<long>(::GetCurrentProcessId());
}

// A LockFileEx lock stays with the process that took it: the helper inherits a
// handle on the lock file, with its number in the environment, and queues for
// the lock through it. The line measured is the one the launcher hands the helper.
long PurgeHelperLauncher::spawnDetached(const std::string& program, const std::vector<std::string>& arguments,
                                        const std::string& workingDirectory, long long lockHandle) {
    std::vector<std::wstring> line{widen(program)};
    for (const std::string& argument : arguments) {
        line.push_back(widen(argument));
    }
    const std::wstring commandLine = windowsCommandLine(line);
    if (commandLine.size() > MAX_COMMAND_LINE) {
        throw std::runtime_error(LINE_TOO_LONG + narrow(commandLine));
    }
    ProcessLauncher::InheritedHandle inherited;
    if (lockHandle >= 0) {
        inherited.handle = lockHandle;
        inherited.variable = ENV_INSTALLER_LOCK;
    }
    const long helper = ProcessLauncher::startDetached(program, arguments, workingDirectory, inherited);
    if (helper < 0) {
        throw std::runtime_error(SPAWN_FAILED + program + " (error " + std::to_string(::GetLastError()) + ")");
    }
    return helper;
}

}  // namespace vci
