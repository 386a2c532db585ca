#pragma once

#include <exception>
#include <string>

#include "vci/CoreExport.h"

namespace vci {

// The process-wide append-only log; lines carry a UTC time stamp.
class VCICORE_EXPORT VciLog {
public:
    static bool openLog();
    static bool writeToLog(const std::string& message);
    static void closeLog();

    // The full text of a failure for the log: for a library exception its
    // display text (cause, position), else what().
    static std::string describe(const std::exception& error);

    // The file the log goes to: $QF_DEBUG_LOG when set (even empty), else
    // "vpctr_<user>.log" in the temporary directory.
    static std::string getLogFilePath();
};

}  // namespace vci
