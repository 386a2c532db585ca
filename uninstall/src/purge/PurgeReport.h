#pragma once

#include <ctime>
#include <string>
#include <vector>

namespace vci {

// The purge helper's lines in the log the uninstaller wrote, stamped as its lines are.
class PurgeReport {
public:
    // One line a file the helper could not remove; nothing when there is none.
    static void leftBehind(const std::string& logFile, const std::vector<std::string>& files);

    // "[Thu Dec 31 02:12:03 2026]" for the given UTC time.
    static std::string stamp(std::time_t when);
};

}  // namespace vci
