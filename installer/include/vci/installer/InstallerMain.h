#pragma once

#include <functional>
#include <string>
#include <vector>

namespace vci {

// The installer's whole run, after the entry point of the platform has read the
// command line as UTF-16: returns the process's exit code.
class InstallerMain {
public:
    // Gives the arguments after the program path, in their order; called inside
    // the run, so that a command line it cannot read fails like any start-up step.
    using ArgumentReader = std::function<std::vector<std::wstring>()>;
    static int run(const ArgumentReader& readArguments);
};

}  // namespace vci
