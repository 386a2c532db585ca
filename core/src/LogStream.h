#pragma once

#include <cstdio>
#include <string>

namespace vci {

// Opens the log file for appending; null when it cannot or must not be used.
class LogStream {
public:
    static std::FILE* openForAppend(const std::string& path);
};

}  // namespace vci
