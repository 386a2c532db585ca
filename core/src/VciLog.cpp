#include "vci/VciLog.h"

#include <cstdio>
#include <cstdlib>

#include <Poco/DateTimeFormatter.h>
#include <Poco/Path.h>
#include <Poco/Timestamp.h>

#include "LogStream.h"
#include "vci/VciUtils.h"

namespace vci {

namespace {

constexpr const char* LOG_PATH_VARIABLE = "QF_DEBUG_LOG";
constexpr const char* LOG_FILE_PREFIX = "vpctr_";
constexpr const char* LOG_FILE_SUFFIX = ".log";
constexpr const char* STAMP_FORMAT = "[%w %b %e %H:%M:%S %Y]";

std::FILE* logStream = nullptr;

}  // namespace

std::string VciLog::getLogFilePath() {
    if (const char* configured = std::getenv(LOG_PATH_VARIABLE)) return configured;
    return Poco::Path::temp() + LOG_FILE_PREFIX + VciUtils::getUsername() + LOG_FILE_SUFFIX;
}

bool VciLog::openLog() {
    if (logStream != nullptr) return true;
    try {
        logStream = LogStream::openForAppend(getLogFilePath());
        if (logStream != nullptr) writeToLog(STARTING_LINE);
    } catch (...) {
        // Logging is a diagnostic aid: a run must go on without it.
    }
    return logStream != nullptr;
}

bool VciLog::writeToLog(const std::string& message) {
    if (logStream == nullptr) return false;
    // Poco::Timestamp is UTC; the formatter prints it as it is.
    const std::string stamp = Poco::DateTimeFormatter::format(Poco::Timestamp(), STAMP_FORMAT);
    // One formatted write per line, so lines from two threads never interleave.
    std::fprintf(logStream, "%s %s\n", stamp.c_str(), message.c_str());
    return true;
}

void VciLog::closeLog() {
    if (logStream == nullptr) return;
    writeToLog(COMPLETED_LINE);
    std::fclose(logStream);
    logStream = nullptr;
}

}  // namespace vci
