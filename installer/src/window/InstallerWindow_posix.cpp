#include "vci/installer/InstallerWindow.h"

#include <dlfcn.h>

#include <atomic>
#include <optional>
#include <string>

#include "vci/VciLog.h"
#include "vci/installer/WindowMessenger.h"

namespace vci {

namespace {

constexpr const char* MODULE_NOT_LOADED = "The window could not be loaded: ";

std::string besideCoreLibrary(const std::string& fileName) {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&VciLog::closeLog), &info) == 0 || info.dli_fname == nullptr) return "";
    const std::string library = info.dli_fname;
    const std::size_t slash = library.rfind('/');
    return slash == std::string::npos ? "" : library.substr(0, slash + 1) + fileName;
}

// Loaded on first use, which is on the main thread before the worker starts,
// and kept for the life of the process.
const WindowOperations* loadedWindow() {
    static const std::optional<WindowOperations> window = []() -> std::optional<WindowOperations> {
        // Beside the core library, which sits beside the program: a path of our
        // own, never a search of the library path.
        const std::string path = besideCoreLibrary(InstallerWindow::MODULE_FILE);
        void* module = path.empty() ? nullptr : ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        void* entry = module != nullptr ? ::dlsym(module, InstallerWindow::MODULE_ENTRY) : nullptr;
        if (entry == nullptr) {
            const char* reason = ::dlerror();
            VciLog::writeToLog(std::string(MODULE_NOT_LOADED) + (reason != nullptr ? reason : ""));
            return std::nullopt;
        }
        WindowOperations operations;
        reinterpret_cast<InstallerWindow::ModuleEntry>(entry)(&operations);
        return operations;
    }();
    return window ? &*window : nullptr;
}

// Without the module nothing was ever shown: messages find no window, as they
// would with a window that is already gone.
const WindowOperations* windowIfLoaded(bool load) {
    static std::atomic<bool> asked{false};
    if (load) asked = true;
    return asked ? loadedWindow() : nullptr;
}

}  // namespace

WindowOperations InstallerWindow::create() {
    WindowOperations window;
    window.canShowWindow = [] {
        const WindowOperations* loaded = windowIfLoaded(true);
        return loaded != nullptr && loaded->canShowWindow();
    };
    window.runWindow = [](Properties& properties) {
        const WindowOperations* loaded = windowIfLoaded(false);
        return loaded != nullptr ? loaded->runWindow(properties) : 0;
    };
    window.sendToWindow = [](int message, const std::string& text) {
        const WindowOperations* loaded = windowIfLoaded(false);
        if (loaded != nullptr) {
            loaded->sendToWindow(message, text);
        } else {
            WindowMessenger::send([] { return false; }, text);
        }
    };
    window.closeWindow = [] {
        const WindowOperations* loaded = windowIfLoaded(false);
        if (loaded != nullptr) loaded->closeWindow();
    };
    return window;
}

}  // namespace vci
