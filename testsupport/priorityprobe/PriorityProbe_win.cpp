// priorityprobe PROGRAM: one line for each running process whose program file is
// named PROGRAM (say vespraconnectorinstaller.exe): its process id and its priority
// class in hexadecimal, as GetPriorityClass reports it to another process.
// Exit 1 when no such process runs or one cannot be asked.

#include <windows.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fputs("usage: priorityprobe PROGRAM\n", stderr);
        return 2;
    }
    const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return 1;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    int found = 0;
    bool failed = false;
    for (BOOL more = ::Process32FirstW(snapshot, &entry); more; more = ::Process32NextW(snapshot, &entry)) {
        if (::_wcsicmp(entry.szExeFile, argv[1]) != 0) continue;
        const HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
        const DWORD priorityClass = process != nullptr ? ::GetPriorityClass(process) : 0;
        if (process != nullptr) ::CloseHandle(process);
        if (priorityClass == 0) failed = true;
        std::printf("%lu 0x%lx\n", static_cast<unsigned long>(entry.th32ProcessID),
                    static_cast<unsigned long>(priorityClass));
        ++found;
    }
    ::CloseHandle(snapshot);
    return found > 0 && !failed ? 0 : 1;
}
