#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vci {

// The installation directory is missing or does not look like a connector version
// directory: nothing may be touched.
class DirectoryRefused : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// The process id to wait for is not a decimal 32-bit number: deleting without
// knowing whether the uninstaller still runs is not safe either.
class ProcessIdRefused : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// The purge helper's command line: the installation directory and, optionally,
// the id of the uninstaller process to wait for and the log file to report what
// it could not remove to. Further arguments are ignored.
class PurgeArguments {
public:
    static PurgeArguments parse(const std::vector<std::string>& args);

    std::string installDirectory;
    std::optional<std::int32_t> processId;
    std::string logFile;
};

}  // namespace vci
