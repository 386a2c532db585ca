#include "vci/VciLog.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>

#include <Poco/DateTimeFormatter.h>
#include <Poco/Exception.h>
#include <Poco/Path.h>
#include <Poco/Timestamp.h>

#include "vci/EnvironmentValue.h"
#include "vci/base/LogStream.h"
#include "vci/VciConstants.h"
#include "vci/VciUtils.h"

namespace vci {

namespace {

constexpr const char* LOG_FILE_PREFIX = "vpctr_";
constexpr const char* LOG_FILE_SUFFIX = ".log";
constexpr const char* STAMP_FORMAT = "[%w %b %e %H:%M:%S %Y]";

std::FILE* logStream = nullptr;
// A window closed early ends the log on the main thread while the worker may
// still be writing.
std::mutex logMutex;

}  // namespace

std::string VciLog::getLogFilePath() {
    if (const std::optional<std::string> configured = environmentValue(ENV_DEBUG_LOG)) return *configured;
    return Poco::Path::temp() + LOG_FILE_PREFIX + VciUtils::getUsername() + LOG_FILE_SUFFIX;
}

bool VciLog::openLog() {
    {
        std::lock_guard<std::mutex> lock(logMutex);
        if (logStream != nullptr) return true;
        try {
            const std::string path = getLogFilePath();
            bool refused = false;
            logStream = LogStream::openForAppend(path, refused);
            if (refused) {
                std::fprintf(stderr, "%s%s\n", LOG_REFUSED_NOTE, path.c_str());
                std::fflush(stderr);
            }
        } catch (...) {
            // Logging is a diagnostic aid: a run must go on without it.
        }
        if (logStream == nullptr) return false;
    }
    writeToLog(LOG_STARTING_LINE);
    return true;
}

bool VciLog::writeToLog(const std::string& message) {
    // Poco::Timestamp is UTC; the formatter prints it as it is.
    const std::string stamp = Poco::DateTimeFormatter::format(Poco::Timestamp(), STAMP_FORMAT);
    std::lock_guard<std::mutex> lock(logMutex);
    if (logStream == nullptr) return false;
    // One formatted write per line, flushed at once: a run that is killed or
    // hangs still leaves every line it wrote.
    std::fprintf(logStream, "%s %s\n", stamp.c_str(), message.c_str());
    std::fflush(logStream);
    return true;
}

void VciLog::closeLog() {
    if (!writeToLog(LOG_COMPLETED_LINE)) return;
    std::lock_guard<std::mutex> lock(logMutex);
    if (logStream == nullptr) return;
    std::fclose(logStream);
    logStream = nullptr;
}

std::string VciLog::describe(const std::exception& error) {
    // A library exception's what() is only its class name; the display text
    // carries the cause and, for a parser, the position.
    if (const auto* library = dynamic_cast<const Poco::Exception*>(&error)) return library->displayText();
    return error.what();
}

}  // namespace vci
