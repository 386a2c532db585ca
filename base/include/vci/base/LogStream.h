#pragma once

#include <cstdio>
#include <string>

namespace vci {

// Opens the log file for appending; null when it cannot or must not be used.
// In the base library, so that the purge helper, which links nothing else,
// reports into the same log as safely as the other programs.
class LogStream {
public:
    // `refused` tells that something is at the path but is no file the log may
    // go to (a link, a FIFO, another user's file).
    static std::FILE* openForAppend(const std::string& path, bool& refused);
};

}  // namespace vci
