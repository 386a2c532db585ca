#pragma once

#include <string>
#include <vector>

namespace vci {

// Starts another installer with a list of arguments. A launch whose program
// cannot be executed at all (missing, not executable, not a program) raises a
// VciException "The new executable didn't start" with code 88.
class HandOver {
public:
    static constexpr const char* NOT_STARTED_MESSAGE = "The new executable didn't start";
    static constexpr const char* HANDING_OVER_LINE = "Handing over to the installer\n\t@";

    // Leaves the new process running on its own.
    static void launch(const std::string& executable, const std::vector<std::string>& arguments);
    // Waits for the new process and returns its exit code.
    static int launchAndWait(const std::string& executable, const std::vector<std::string>& arguments);
};

}  // namespace vci
