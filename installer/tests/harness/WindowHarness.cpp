// Runs the real start-up and the real window over a workflow whose tasks are
// stand-ins, so the window can be watched while "installing" takes as long, or
// ends as, a test wants:
//   windowharness [--work-ms N] [--fail network|general] [--window-delay-ms N]
//                 [--already-installed] [--after-window] [-- properties arguments...]
// With --after-window the stand-in tasks first wait until the window is up, so
// what they send cannot miss it however slowly the toolkit starts.
#include "WindowHarness.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "vci/Properties.h"
#include "vci/VciLog.h"
#include "vci/VciUpdateManager.h"
#include "vci/base/TextConversion.h"
#include "vci/WebServiceClientException.h"
#include "vci/installer/InstallerWindow.h"
#include "vci/installer/StartUp.h"
#include "vci/installer/WorkflowContext.h"

namespace {

struct Options {
    int workMs = 0;
    // Only "network" and "general" make the install task throw; an empty or any other value lets
    // it end normally after its sleep.
    std::string failure;
    int windowDelayMs = 0;
    bool alreadyInstalled = false;
    bool afterWindow = false;
    std::vector<std::string> properties;
};

// Set once the toolkit's main loop runs, which is after the window is shown.
struct WindowUp {
    std::mutex mutex;
    std::condition_variable changed;
    bool up = false;

    // Returns at once if the window is already up, since the flag is never reset. There is no time
    // limit, so a window that never comes up blocks the caller for good.
    void wait() {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [this] { return up; });
    }
};

// The object is never deleted, so a thread that still waits or marks while the process exits does
// not meet a destroyed mutex.
WindowUp& windowUp() {
    static WindowUp* const instance = new WindowUp;
    return *instance;
}

// Sets the flag under the mutex, so that a waiter cannot find it false and then miss the
// notification before it sleeps. It takes no state, because callWhenWindowIsUp accepts only a
// plain function pointer.
void markWindowUp() {
    {
        std::lock_guard<std::mutex> lock(windowUp().mutex);
        windowUp().up = true;
    }
    windowUp().changed.notify_all();
}

// For example, "--work-ms 500 --fail network -- a b" gives workMs 500, failure "network" and the
// properties "a" and "b". An unknown option before "--" throws.
Options parse(const std::vector<std::string>& arguments) {
    Options options;
    const std::size_t count = arguments.size();
    for (std::size_t index = 0; index < count; ++index) {
        const std::string& option = arguments[index];
        // Moves index on to the value, so the loop does not read it as an option. At the end of
        // the list it gives an empty string, which std::stoi rejects with an exception and
        // "--fail" takes as no failure.
        const auto next = [&] { return index + 1 < count ? arguments[++index] : std::string(); };
        if (option == "--work-ms") {
            options.workMs = std::stoi(next());
        } else if (option == "--fail") {
            options.failure = next();
        } else if (option == "--window-delay-ms") {
            options.windowDelayMs = std::stoi(next());
        } else if (option == "--already-installed") {
            options.alreadyInstalled = true;
        } else if (option == "--after-window") {
            options.afterWindow = true;
        } else if (option == "--") {
            // With "--" at index 2 of 5 arguments this copies those at 3 and 4; with "--" last the
            // range is empty.
            options.properties.assign(arguments.begin() + static_cast<std::ptrdiff_t>(index) + 1, arguments.end());
            break;
        } else {
            throw std::invalid_argument("unknown option " + option);
        }
    }
    return options;
}

vci::WorkflowTasks standInTasks(const Options& options) {
    vci::WorkflowTasks tasks;
    tasks.shouldShowUI = [](vci::Properties&, vci::VciUpdateManager&) { return true; };
    tasks.shouldGrabUpdateFromWeb = [](vci::Properties&, vci::VciUpdateManager&) { return false; };
    tasks.grabInstallerFromWeb = [](vci::Properties&) { return std::string(); };
    tasks.download = [](vci::Properties&) {};
    tasks.isAlreadyInstalled = [options](vci::Properties&) {
        // Blocks the calling thread until markWindowUp has run, so this task must not run on the
        // window's own thread, which would then never show the window.
        if (options.afterWindow) {
            windowUp().wait();
        }
        return options.alreadyInstalled;
    };
    tasks.install = [options](vci::Properties&, vci::VciUpdateManager&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(options.workMs));
        if (options.failure == "network") {
            throw vci::WebServiceClientException("stand-in service unreachable");
        }
        if (options.failure == "general") {
            throw std::runtime_error("stand-in failure");
        }
    };
    tasks.performCleanupForReinstallation = [](vci::Properties&, vci::VciUpdateManager&) {};
    tasks.setupVespraDriveSync = [](vci::Properties&) {};
    tasks.shouldStartOldVESPRAConnector = [](vci::Properties&) { return false; };
    tasks.startOldVESPRAConnector = [](vci::Properties&) {};
    return tasks;
}

}  // namespace

int windowharness::run(const std::vector<std::string>& harnessArguments) {
    std::atomic<int> exitCode{66};
    vci::VciLog::openLog();
    const Options options = parse(harnessArguments);
    std::vector<std::string> arguments = options.properties;
    std::vector<std::wstring> wide;
    for (const std::string& argument : arguments) {
        wide.push_back(vci::widen(argument));
    }
    std::vector<const wchar_t*> wideArgv;
    for (const std::wstring& argument : wide) {
        wideArgv.push_back(argument.c_str());
    }
    vci::Properties properties;
    properties.overlayArgv(static_cast<int>(wideArgv.size()), wideArgv.data());
    vci::VciUpdateManager updateManager(properties.getInstallMetadataLocation());

    const vci::WorkflowTasks tasks = standInTasks(options);
    vci::WindowOperations window = vci::InstallerWindow::create();
    const auto realRun = window.runWindow;
    window.runWindow = [realRun, &options](vci::Properties& runProperties) {
        std::this_thread::sleep_for(std::chrono::milliseconds(options.windowDelayMs));
        windowharness::callWhenWindowIsUp(markWindowUp);
        return realRun(runProperties);
    };
    vci::WorkflowContext context{properties, updateManager, arguments, exitCode,
                                 vci::StartUp::shouldShowWindow(properties, updateManager, tasks, window)};
    vci::StartUp::runWorker(context, tasks, window);
    vci::VciLog::closeLog();
    return exitCode;
}
