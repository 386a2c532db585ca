#include <windows.h>

#include <stdexcept>

#include "PurgeHelperLauncher.h"
#include "vci/ProcessLauncher.h"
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

// A LockFileEx lock stays with the process that took it, so the lock handle has
// nothing to pass on, and no handle is inherited. The line measured is the one
// the launcher hands the helper.
void PurgeHelperLauncher::spawnDetached(const std::string& program, const std::vector<std::string>& arguments,
                                        const std::string& workingDirectory, long long /*lockHandle*/) {
    std::vector<std::wstring> line{widen(program)};
    for (const std::string& argument : arguments) {
        line.push_back(widen(argument));
    }
    const std::wstring commandLine = windowsCommandLine(line);
    if (commandLine.size() > MAX_COMMAND_LINE) {
        throw std::runtime_error(LINE_TOO_LONG + narrow(commandLine));
    }
    if (ProcessLauncher::startDetached(program, arguments, workingDirectory, ProcessLauncher::InheritedHandle{}) < 0) {
        throw std::runtime_error(SPAWN_FAILED + program + " (error " + std::to_string(::GetLastError()) + ")");
    }
}

}  // namespace vci
