#include <windows.h>

#include <stdexcept>

#include "PurgeHelperLauncher.h"
#include "vci/TemporarySpace.h"
#include "vci/VciUtils.h"

namespace vci {

namespace {

const char FOLDER_FAILED[] = "Couldn't create a folder for the uninstall helper: ";
const char SPAWN_FAILED[] = "Couldn't start the uninstall helper: ";
const char LINE_TOO_LONG[] = "The uninstall helper's command line would be longer than 1024 characters: ";

// The helper reads a command line of this many characters at most; a longer one
// is refused rather than cut, as a cut path could name another folder.
constexpr std::size_t MAX_COMMAND_LINE = 1024;

// One argument in double quotes, as the C runtime of the helper splits it back
// out: backslashes count only before a quote, so those are doubled there.
std::wstring quoted(const std::wstring& argument) {
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t character : argument) {
        if (character == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(character == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out.push_back(character);
    }
    out.append(backslashes * 2, L'\\');
    out.push_back(L'"');
    return out;
}

}  // namespace

// The temporary folder is the user's own here; the folder is made new, so one
// already at the name is never reused. Its name is random: the helper's copy
// cannot remove its own folder, and a name made of the process id would meet
// such a leftover once the id comes round again.
std::string PurgeHelperLauncher::createPrivateFolder() {
    const std::string folder = TemporarySpace::lastingPath("vcipurge-");
    if (!::CreateDirectoryW(VciUtils::widen(folder).c_str(), nullptr)) {
        throw std::runtime_error(FOLDER_FAILED + folder + " (error " + std::to_string(::GetLastError()) + ")");
    }
    return folder;
}

long PurgeHelperLauncher::currentProcessId() {
    return static_cast<long>(::GetCurrentProcessId());
}

// "<helper>" "<installation directory>" <process id>: the program is named by the
// line alone. A LockFileEx lock stays with the process that took it, so the
// lock handle has nothing to pass on, and no handle is inherited.
void PurgeHelperLauncher::spawnDetached(const std::string& program, const std::vector<std::string>& arguments,
                                        const std::string& workingDirectory, long long /*lockHandle*/) {
    std::wstring commandLine = quoted(VciUtils::widen(program));
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::wstring argument = VciUtils::widen(arguments[i]);
        // The process id is a plain number and goes as it is.
        commandLine += L" " + (i + 1 < arguments.size() ? quoted(argument) : argument);
    }
    if (commandLine.size() > MAX_COMMAND_LINE) {
        throw std::runtime_error(LINE_TOO_LONG + VciUtils::narrow(commandLine));
    }
    const std::wstring folder = VciUtils::widen(workingDirectory);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    // No console: the helper is a console program and the uninstaller has no window.
    if (!::CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS | CREATE_NO_WINDOW,
                          nullptr, folder.c_str(), &startup, &process)) {
        throw std::runtime_error(SPAWN_FAILED + program + " (error " + std::to_string(::GetLastError()) + ")");
    }
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
}

}  // namespace vci
