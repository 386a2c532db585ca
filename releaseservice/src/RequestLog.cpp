/*
 * Builds the whole stamped line, in UTC, before taking the mutex, so the lock covers just the
 * write and flush to the stream.
 */
#include "RequestLog.h"

#include <Poco/DateTimeFormat.h>
#include <Poco/DateTimeFormatter.h>
#include <Poco/Timestamp.h>

namespace vci {

RequestLog::RequestLog(std::ostream& out) : out(out) {}

void RequestLog::write(const std::string& line) {
    const std::string stamped =
        "[" + Poco::DateTimeFormatter::format(Poco::Timestamp(), Poco::DateTimeFormat::ISO8601_FORMAT) + "] " + line +
        "\n";
    std::lock_guard<std::mutex> lock(mutex);
    out << stamped << std::flush;
}

}  // namespace vci
