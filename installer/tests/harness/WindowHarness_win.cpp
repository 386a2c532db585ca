#include "WindowHarness.h"

#include <chrono>
#include <thread>

#include "vci/base/TextConversion.h"

#include <windows.h>

namespace {

constexpr const wchar_t* WINDOW_CLASS = L"tqfvci";

bool ownWindowIsShown() {
    HWND candidate = nullptr;
    // Passing the last candidate back continues the search behind it. Another process may have a
    // window of the same class, so the process id is compared too.
    while ((candidate = FindWindowExW(nullptr, candidate, WINDOW_CLASS, nullptr)) != nullptr) {
        DWORD processId = 0;
        GetWindowThreadProcessId(candidate, &processId);
        if (processId == GetCurrentProcessId() && IsWindowVisible(candidate)) {
            return true;
        }
    }
    return false;
}

}  // namespace

void windowharness::callWhenWindowIsUp(void (*up)()) {
    // The window is shown just before its message loop starts.
    std::thread([up] {
        while (!ownWindowIsShown()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        up();
    }).detach();
}

int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> arguments;
    for (int index = 1; index < argc; ++index) {
        arguments.push_back(vci::narrow(argv[index]));
    }
    return windowharness::run(arguments);
}
