/*
 * Looks up, checks and kills processes by id through the Windows API. Each query opens the process
 * with just the rights it needs, and a process that cannot be opened yields an empty result or
 * counts as ended. Arguments take the longest way: the command line is copied out of the other
 * process's memory and then split. The search by folder walks a snapshot of all processes and
 * compares the folders above each program.
 */
#include "vci/testsupport/Processes.h"

#include <windows.h>

#include <shellapi.h>
#include <tlhelp32.h>
#include <winternl.h>

#include <memory>

#include "vci/base/TextConversion.h"

namespace vci::testsupport {

namespace {

struct HandleCloser {
    void operator()(HANDLE handle) const { ::CloseHandle(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// OpenProcess returns null on failure, so an empty Handle means the process could not be opened.
Handle openProcess(int pid, DWORD access) {
    if (pid <= 0) {
        return Handle();
    }
    return Handle(::OpenProcess(access, FALSE, static_cast<DWORD>(pid)));
}

using QueryInformationProcess = NTSTATUS(NTAPI*)(HANDLE, PROCESSINFOCLASS, PVOID, ULONG, PULONG);

// The address belongs to the other process and cannot be dereferenced here. A partial read counts
// as a failure, so a half-filled value is not used.
template <typename Value>
bool readFrom(HANDLE process, const void* address, Value& value) {
    SIZE_T read = 0;
    return ::ReadProcessMemory(process, address, &value, sizeof(value), &read) && read == sizeof(value);
}

// The command line as the process keeps it in its own parameter block.
std::wstring commandLineOf(HANDLE process) {
    // ntdll is loaded in every process, so asking for its handle is enough and nothing has to be
    // freed.
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    const auto query = ntdll == nullptr ? nullptr
                                        : reinterpret_cast<QueryInformationProcess>(reinterpret_cast<void*>(
                                              ::GetProcAddress(ntdll, "NtQueryInformationProcess")));
    PROCESS_BASIC_INFORMATION basic{};
    // Negative status values are errors.
    if (query == nullptr || query(process, ProcessBasicInformation, &basic, sizeof(basic), nullptr) < 0 ||
        basic.PebBaseAddress == nullptr) {
        return std::wstring();
    }
    PEB peb{};
    RTL_USER_PROCESS_PARAMETERS parameters{};
    // Each step needs the pointer copied by the one before: the process block leads to the
    // parameters, and these to the text.
    if (!readFrom(process, basic.PebBaseAddress, peb) || peb.ProcessParameters == nullptr ||
        !readFrom(process, peb.ProcessParameters, parameters) || parameters.CommandLine.Buffer == nullptr) {
        return std::wstring();
    }
    // Length counts bytes without a terminator, so 20 bytes make 10 characters.
    std::wstring line(parameters.CommandLine.Length / sizeof(wchar_t), L'\0');
    SIZE_T read = 0;
    if (!line.empty() && (!::ReadProcessMemory(process, parameters.CommandLine.Buffer, &line[0],
                                               parameters.CommandLine.Length, &read) ||
                          read != parameters.CommandLine.Length)) {
        return std::wstring();
    }
    return line;
}

}  // namespace

bool processHasEnded(int pid) {
    const Handle process = openProcess(pid, SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION);
    // An ended process can still be opened while someone holds a handle to it, so its state is
    // tested too. A timeout of 0 returns at once.
    return !process || ::WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0;
}

void killProcess(int pid) {
    const Handle process = openProcess(pid, PROCESS_TERMINATE | SYNCHRONIZE);
    if (process && ::TerminateProcess(process.get(), 1)) {
        // TerminateProcess only starts the end; the caller expects it done.
        ::WaitForSingleObject(process.get(), INFINITE);
    }
}

std::filesystem::path processProgram(int pid) {
    const Handle process = openProcess(pid, PROCESS_QUERY_LIMITED_INFORMATION);
    if (!process) {
        return std::filesystem::path();
    }
    wchar_t name[32768];
    // Goes in as the buffer's size in characters and comes back as the length of the path without
    // its terminator.
    DWORD length = sizeof(name) / sizeof(name[0]);
    if (!::QueryFullProcessImageNameW(process.get(), 0, name, &length)) {
        return std::filesystem::path();
    }
    return std::filesystem::path(std::wstring(name, length));
}

bool processRuns(int pid, const std::filesystem::path& program) {
    const std::filesystem::path running = processProgram(pid);
    std::error_code error;
    // Compares the files themselves, so two spellings of one path match.
    return !running.empty() && std::filesystem::equivalent(running, program, error) && !error;
}

std::vector<std::string> processArguments(int pid) {
    std::vector<std::string> arguments;
    // Reading another process's memory needs more rights than asking for its program path.
    const Handle process = openProcess(pid, PROCESS_QUERY_INFORMATION | PROCESS_VM_READ);
    if (!process) {
        return arguments;
    }
    const std::wstring line = commandLineOf(process.get());
    // For an empty line CommandLineToArgvW would return the path of the calling program instead.
    if (line.empty()) {
        return arguments;
    }
    int count = 0;
    LPWSTR* split = ::CommandLineToArgvW(line.c_str(), &count);
    if (split == nullptr) {
        return arguments;
    }
    // Starts at 1 because the first entry is the program itself.
    for (int i = 1; i < count; ++i) {
        arguments.push_back(vci::narrow(split[i]));
    }
    ::LocalFree(split);
    return arguments;
}

// The folder is told by its identity, as a program's path may come in another
// form (a drive letter, a short name) than the one the caller has.
std::vector<int> processesRunningFrom(const std::filesystem::path& folder) {
    std::vector<int> found;
    const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    // Failure gives INVALID_HANDLE_VALUE here, not null, so a plain test for null would miss it.
    if (snapshot == INVALID_HANDLE_VALUE) {
        return found;
    }
    PROCESSENTRY32W entry{};
    // Process32FirstW fails unless the size is set beforehand.
    entry.dwSize = sizeof(entry);
    for (BOOL more = ::Process32FirstW(snapshot, &entry); more; more = ::Process32NextW(snapshot, &entry)) {
        const int pid = static_cast<int>(entry.th32ProcessID);
        const std::filesystem::path program = processProgram(pid);
        std::error_code error;
        for (auto parent = program.parent_path(); !program.empty() && parent != parent.parent_path();
             parent = parent.parent_path()) {
            if (std::filesystem::equivalent(parent, folder, error) && !error) {
                // Checked last, as the process may have ended since the snapshot. The break keeps
                // an id from being searched further once its folder matched.
                if (!processHasEnded(pid)) found.push_back(pid);
                break;
            }
        }
    }
    ::CloseHandle(snapshot);
    return found;
}

}  // namespace vci::testsupport
