#pragma once

#include <string>
#include <vector>

namespace vci {

class InstallerLockFile;

// Starts another installer with a list of arguments. An installer that is not
// running right after its launch (it could not be executed at all, or it ended
// at once) raises a VciException "The new executable didn't start", code 88.
class HandOver {
public:
    static constexpr const char* NOT_STARTED_MESSAGE = "The new executable didn't start";

    // Leaves the new process running on its own. A lock given is passed on: the
    // new installer inherits it, and it stays held after this one ends.
    static void launch(const std::string& executable, const std::vector<std::string>& arguments,
                       InstallerLockFile* lock = nullptr);
    // Waits for the new process and returns its exit code.
    static int launchAndWait(const std::string& executable, const std::vector<std::string>& arguments,
                             InstallerLockFile* lock = nullptr);
};

}  // namespace vci
