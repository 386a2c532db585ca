#include <windows.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "vci/ProcessLauncher.h"
#include "vci/base/TextConversion.h"
#include "vci/base/WindowsCommandLine.h"

namespace vci {

namespace {

// This process's environment with the variables set to their values, as a
// block for CreateProcessW.
std::vector<wchar_t> environmentWith(const ProcessLauncher::Variables& variables) {
    std::vector<std::wstring> prefixes;
    for (const auto& entry : variables) prefixes.push_back(widen(entry.first) + L"=");
    std::vector<wchar_t> block;
    wchar_t* strings = ::GetEnvironmentStringsW();
    for (const wchar_t* entry = strings; entry != nullptr && *entry != L'\0'; entry += wcslen(entry) + 1) {
        // Names are compared without case, as Windows does.
        bool replaced = false;
        for (const std::wstring& prefix : prefixes) {
            replaced = replaced || _wcsnicmp(entry, prefix.c_str(), prefix.size()) == 0;
        }
        if (!replaced) {
            block.insert(block.end(), entry, entry + wcslen(entry) + 1);
        }
    }
    if (strings != nullptr) ::FreeEnvironmentStringsW(strings);
    for (const auto& [variable, value] : variables) {
        const std::wstring added = widen(variable) + L"=" + widen(value);
        block.insert(block.end(), added.begin(), added.end());
        block.push_back(L'\0');
    }
    block.push_back(L'\0');
    return block;
}

// A process's exit code can only be read through a handle opened while it still
// existed: the handles of started programs are kept until they are waited for.
std::mutex startedMutex;
std::map<long, HANDLE> started;

void keep(long processId, HANDLE process) {
    std::lock_guard<std::mutex> lock(startedMutex);
    started[processId] = process;
}

HANDLE takeKept(long processId) {
    std::lock_guard<std::mutex> lock(startedMutex);
    const auto found = started.find(processId);
    if (found == started.end()) return nullptr;
    const HANDLE process = found->second;
    started.erase(found);
    return process;
}

}  // namespace

ProcessLauncher::Launch ProcessLauncher::start(const std::string& program, const std::vector<std::string>& arguments) {
    return start(program, arguments, InheritedHandle{});
}

namespace {

// Creates the process with only `inherited` handed on: an inheritable duplicate
// named in the attribute list, so no other program started meanwhile gets it.
bool create(const std::string& program, const std::vector<std::string>& arguments,
            const ProcessLauncher::InheritedHandle& inherited, const ProcessLauncher::Variables& variables,
            const std::string& workingDirectory, DWORD extraFlags, PROCESS_INFORMATION& process) {
    const std::wstring wideProgram = widen(program);
    std::vector<std::wstring> line{wideProgram};
    for (const std::string& argument : arguments) {
        line.push_back(widen(argument));
    }
    std::wstring commandLine = windowsCommandLine(line);

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof(startup);
    DWORD flags = CREATE_UNICODE_ENVIRONMENT | extraFlags;
    BOOL inheritHandles = FALSE;
    std::vector<wchar_t> environment;
    ProcessLauncher::Variables added = variables;
    std::vector<unsigned char> attributeList;
    HANDLE duplicate = nullptr;

    if (inherited.handle >= 0) {
        if (!::DuplicateHandle(::GetCurrentProcess(), reinterpret_cast<HANDLE>(static_cast<intptr_t>(inherited.handle)),
                               ::GetCurrentProcess(), &duplicate, 0, TRUE, DUPLICATE_SAME_ACCESS)) {
            return false;
        }
        SIZE_T size = 0;
        ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        attributeList.resize(size);
        startup.lpAttributeList = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributeList.data());
        if (!::InitializeProcThreadAttributeList(startup.lpAttributeList, 1, 0, &size) ||
            !::UpdateProcThreadAttribute(startup.lpAttributeList, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, &duplicate,
                                         sizeof(duplicate), nullptr, nullptr)) {
            ::CloseHandle(duplicate);
            return false;
        }
        flags |= EXTENDED_STARTUPINFO_PRESENT;
        inheritHandles = TRUE;
        if (!inherited.variable.empty()) {
            added[inherited.variable] = std::to_string(reinterpret_cast<intptr_t>(duplicate));
        }
    }
    if (!added.empty()) {
        environment = environmentWith(added);
    }

    const std::wstring folder = widen(workingDirectory);
    const BOOL created = ::CreateProcessW(wideProgram.c_str(), &commandLine[0], nullptr, nullptr, inheritHandles, flags,
                                          environment.empty() ? nullptr : environment.data(),
                                          folder.empty() ? nullptr : folder.c_str(), &startup.StartupInfo, &process);
    if (startup.lpAttributeList != nullptr) ::DeleteProcThreadAttributeList(startup.lpAttributeList);
    if (duplicate != nullptr) ::CloseHandle(duplicate);
    return created != FALSE;
}

}  // namespace

ProcessLauncher::Launch ProcessLauncher::start(const std::string& program, const std::vector<std::string>& arguments,
                                               const InheritedHandle& inherited, const Variables& variables) {
    Launch launch;
    PROCESS_INFORMATION process{};
    if (!create(program, arguments, inherited, variables, std::string(), 0, process)) {
        return launch;
    }
    ::CloseHandle(process.hThread);
    launch.processId = static_cast<long>(process.dwProcessId);

    if (::WaitForSingleObject(process.hProcess, SETTLE_MILLISECONDS) == WAIT_OBJECT_0) {
        DWORD exitCode = 0;
        launch.endedEarly = true;
        launch.earlyExitCode = ::GetExitCodeProcess(process.hProcess, &exitCode) ? static_cast<int>(exitCode) : -1;
    } else {
        launch.running = true;
    }
    keep(launch.processId, process.hProcess);
    return launch;
}

// A console program started by a program without a console would show a console
// window: it gets a console of its own that has no window, which also keeps it
// off this process's console and its streams.
long ProcessLauncher::startDetached(const std::string& program, const std::vector<std::string>& arguments,
                                    const std::string& workingDirectory, const InheritedHandle& inherited) {
    PROCESS_INFORMATION process{};
    if (!create(program, arguments, inherited, Variables{}, workingDirectory, CREATE_NO_WINDOW, process)) {
        return -1;
    }
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return static_cast<long>(process.dwProcessId);
}

int ProcessLauncher::waitForExit(long processId) {
    HANDLE process = takeKept(processId);
    if (process == nullptr) {
        process = ::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(processId));
    }
    if (process == nullptr) return -1;
    DWORD exitCode = 0;
    const bool ended = ::WaitForSingleObject(process, INFINITE) == WAIT_OBJECT_0 &&
                       ::GetExitCodeProcess(process, &exitCode);
    ::CloseHandle(process);
    return ended ? static_cast<int>(exitCode) : -1;
}

bool ProcessLauncher::waitForEnd(long processId, std::chrono::milliseconds limit) {
    if (processId <= 0) return true;
    const HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(processId));
    if (process == nullptr) return true;  // gone already, or never was
    const bool ended = ::WaitForSingleObject(process, static_cast<DWORD>(limit.count())) == WAIT_OBJECT_0;
    ::CloseHandle(process);
    return ended;
}

long ProcessLauncher::currentProcessId() { return static_cast<long>(::GetCurrentProcessId()); }

// Both the process's own environment and the C runtime's copy lose it.
std::string ProcessLauncher::takeVariable(const std::string& name) {
    const std::wstring wideName = widen(name);
    const DWORD length = ::GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
    std::wstring value;
    if (length > 0) {
        value.resize(length);
        value.resize(::GetEnvironmentVariableW(wideName.c_str(), &value[0], length));
    }
    ::SetEnvironmentVariableW(wideName.c_str(), nullptr);
    ::_wputenv((wideName + L"=").c_str());
    return narrow(value);
}

}  // namespace vci
