#include "vci/testsupport/Processes.h"

#include <Poco/UnWindows.h>
#include <Poco/UnicodeConverter.h>

#include <shellapi.h>
#include <winternl.h>

#include <memory>

namespace vci::testsupport {

namespace {

// unique_ptr skips the closer for null, which is what OpenProcess gives on failure. A failed
// process snapshot is INVALID_HANDLE_VALUE instead, so that handle is closed by hand.
struct HandleCloser {
    void operator()(HANDLE handle) const { ::CloseHandle(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

Handle openProcess(int pid, DWORD access) {
    if (pid <= 0) {
        return Handle();
    }
    return Handle(::OpenProcess(access, FALSE, static_cast<DWORD>(pid)));
}

std::string narrow(const std::wstring& text) {
    std::string result;
    Poco::UnicodeConverter::toUTF8(text, result);
    return result;
}

// ntdll's class for a process's command line (Windows 8.1 and later); winternl.h
// does not name it.
constexpr int PROCESS_COMMAND_LINE_INFORMATION = 60;
using QueryInformationProcess = NTSTATUS(NTAPI*)(HANDLE, int, PVOID, ULONG, PULONG);

std::wstring commandLineOf(HANDLE process) {
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    const auto query = ntdll == nullptr ? nullptr
                                        : reinterpret_cast<QueryInformationProcess>(reinterpret_cast<void*>(
                                              ::GetProcAddress(ntdll, "NtQueryInformationProcess")));
    if (query == nullptr) {
        return std::wstring();
    }
    ULONG size = 0;
    query(process, PROCESS_COMMAND_LINE_INFORMATION, nullptr, 0, &size);
    if (size < sizeof(UNICODE_STRING)) {
        return std::wstring();
    }
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[size]);
    if (query(process, PROCESS_COMMAND_LINE_INFORMATION, buffer.get(), size, &size) < 0) {
        return std::wstring();
    }
    const auto* line = reinterpret_cast<const UNICODE_STRING*>(buffer.get());
    return std::wstring(line->Buffer, line->Length / sizeof(wchar_t));
}

}  // namespace

// Opening alone doesn't prove that the process is alive, since its object lasts while someone
// holds a handle to it. A process handle becomes signalled at exit, and a wait of zero only asks
// for that state.
bool processHasEnded(int pid) {
    const Handle process = openProcess(pid, SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION);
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
    // Goes in as the buffer's capacity in characters and comes back as the length of the path,
    // without the terminator.
    DWORD length = sizeof(name) / sizeof(name[0]);
    if (!::QueryFullProcessImageNameW(process.get(), 0, name, &length)) {
        return std::filesystem::path();
    }
    return std::filesystem::path(std::wstring(name, length));
}

std::vector<std::string> processArguments(int pid) {
    std::vector<std::string> arguments;
    const Handle process = openProcess(pid, PROCESS_QUERY_LIMITED_INFORMATION);
    if (!process) {
        return arguments;
    }
    const std::wstring line = commandLineOf(process.get());
    if (line.empty()) {
        return arguments;
    }
    int count = 0;
    LPWSTR* split = ::CommandLineToArgvW(line.c_str(), &count);
    if (split == nullptr) {
        return arguments;
    }
    for (int i = 1; i < count; ++i) {
        arguments.push_back(narrow(split[i]));
    }
    ::LocalFree(split);
    return arguments;
}

}  // namespace vci::testsupport
