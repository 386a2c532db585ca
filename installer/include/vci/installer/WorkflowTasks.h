#pragma once

#include <functional>
#include <string>

namespace vci {

class Properties;
class VciUpdateManager;

// The task operations the workflow calls, as a table so that the program wires
// the task library and the tests wire fakes.
struct WorkflowTasks {
    std::function<bool(Properties&, VciUpdateManager&)> shouldShowUI;
    std::function<bool(Properties&, VciUpdateManager&)> shouldGrabUpdateFromWeb;
    // The path of the downloaded, unpacked installer executable.
    std::function<std::string(Properties&)> grabInstallerFromWeb;
    std::function<void(Properties&)> download;
    std::function<bool(Properties&)> isAlreadyInstalled;
    std::function<void(Properties&, VciUpdateManager&)> install;
    std::function<void(Properties&, VciUpdateManager&)> performCleanupForReinstallation;
    std::function<void(Properties&)> setupVespraDriveSync;
    std::function<bool(Properties&)> shouldStartOldVESPRAConnector;
    std::function<void(Properties&)> startOldVESPRAConnector;
};

}  // namespace vci
