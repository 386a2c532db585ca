/*
 * Implements the process calls on Windows, where a process is known to callers by its id alone:
 * each call opens a handle with just the rights it needs and closes it on return. Stopping is a
 * request through a named event the connector waits on, with termination as the separate, harder
 * step.
 */
#include <windows.h>

#include <memory>
#include <exception>

#include "ConnectorProcess.h"
#include "SampleConnectorLayout.h"
#include "vci/base/TextConversion.h"
#include "vci/base/WindowsCommandLine.h"

namespace sampleconnector {
namespace processes {

namespace {

struct HandleCloser {
    void operator()(HANDLE handle) const { ::CloseHandle(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// An id of zero or less gives an empty handle, as does a process that cannot be opened; callers
// test for that.
Handle openProcess(int pid, DWORD access) {
    return Handle(pid > 0 ? ::OpenProcess(access, FALSE, static_cast<DWORD>(pid)) : nullptr);
}

}  // namespace

// A process group of its own and no console: the connector outlives whoever
// started it and gets none of their console events.
int startDetached(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
    const std::wstring path = program.wstring();
    std::wstring commandLine;
    try {
        std::vector<std::wstring> line{path};
        for (const auto& argument : arguments) {
            line.push_back(vci::widen(argument));
        }
        commandLine = vci::windowsCommandLine(line);
    } catch (const std::exception&) {
        // An argument that is no text cannot be handed on; nothing is started.
        return 0;
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    // No handles are inherited, so the connector does not keep the starter's files open.
    if (!::CreateProcessW(path.c_str(), &commandLine[0], nullptr, nullptr, FALSE,
                          CREATE_NEW_PROCESS_GROUP | DETACHED_PROCESS | CREATE_UNICODE_ENVIRONMENT, nullptr, nullptr,
                          &startup, &process)) {
        return 0;
    }
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    // Closing the handles does not end the process; later calls find it again by this id.
    return static_cast<int>(process.dwProcessId);
}

bool hasEnded(int pid) {
    const Handle process = openProcess(pid, SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION);
    // An id that cannot be opened counts as ended. The zero time-out makes this a poll that
    // returns at once.
    return !process || ::WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0;
}

bool runsProgram(int pid, const std::filesystem::path& program) {
    const Handle process = openProcess(pid, PROCESS_QUERY_LIMITED_INFORMATION);
    if (!process) {
        return false;
    }
    std::wstring name(32768, L'\0');
    DWORD length = static_cast<DWORD>(name.size());
    if (!::QueryFullProcessImageNameW(process.get(), 0, &name[0], &length)) {
        return false;
    }
    name.resize(length);
    std::error_code error;
    // Compares the files rather than the spelling, so two different paths to one file match. An
    // error, such as a missing file, counts as no match.
    return std::filesystem::equivalent(std::filesystem::path(name), program, error) && !error;
}

void requestStop(int pid) {
    // For process 1234 the name ends in stop-1234. Without such an event nothing happens, and
    // ConnectorProcess::stop() goes on to forceEnd() once its wait runs out.
    const std::wstring name = vci::widen(STOP_EVENT_PREFIX + std::to_string(pid));
    const Handle event(::OpenEventW(EVENT_MODIFY_STATE, FALSE, name.c_str()));
    if (event) {
        ::SetEvent(event.get());
    }
}

// Termination may still be under way on return, which is why callers wait for the end afterwards.
void forceEnd(int pid) {
    const Handle process = openProcess(pid, PROCESS_TERMINATE);
    if (process) {
        ::TerminateProcess(process.get(), 1);
    }
}

}  // namespace processes
}  // namespace sampleconnector
