/*
 * Starts a Windows program with its command line passed on exactly as given, neither quoted nor
 * split, waits without a time limit until it ends and returns its exit code.
 */
#include "vci/testsupport/RawCommandLine.h"

#include <windows.h>

#include <stdexcept>

namespace vci::testsupport {

unsigned long runWithRawCommandLine(const std::wstring& program, const std::wstring& commandLine) {
    // CreateProcessW may write into the command line buffer, so it gets a copy of its own.
    std::wstring line = commandLine;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(program.c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                          &process)) {
        throw std::runtime_error("Cannot start the program (error " + std::to_string(::GetLastError()) + ")");
    }
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD exitCode = 0;
    ::GetExitCodeProcess(process.hProcess, &exitCode);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return exitCode;
}

}  // namespace vci::testsupport
