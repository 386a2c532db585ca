#pragma once

#include <atomic>
#include <string>
#include <vector>

namespace vci {

class InstallerLockFile;
class Properties;
class VciUpdateManager;

// What the worker receives. Everything lives in the main thread's frame for the
// whole run; the worker owns none of it.
struct WorkflowContext {
    Properties& properties;
    VciUpdateManager& updateManager;
    // This run's arguments without the program path; a hand-over appends to it.
    std::vector<std::string>& arguments;
    // Written by the worker, read by the main thread once the worker is done or
    // the window has closed, possibly while the worker still runs.
    std::atomic<int>& exitCode;
    // Decided once on the main thread before the worker starts, so both threads
    // agree on it and never ask the update manager at the same time.
    bool showWindow;
    // The lock on the installation root that a hand-over passes on; none when
    // the run works without one.
    InstallerLockFile* installerLock = nullptr;
};

}  // namespace vci
