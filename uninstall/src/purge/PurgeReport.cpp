/*
 * Appends the paths the purge helper could not remove to the uninstaller's log, each on a line
 * that opens with the same UTC stamp.
 */
#include "PurgeReport.h"

#include <cstdio>
#include <ctime>

#include "vci/base/LogStream.h"
#include "vci/constants/LogTexts.h"

namespace vci {

std::string PurgeReport::stamp(std::time_t when) {
    static const char* const DAYS[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // The helper runs one thread: the shared result of gmtime is safe here.
    const std::tm* utc = std::gmtime(&when);
    if (utc == nullptr) return "[]";
    char text[40];
    // tm_year counts from 1900 and tm_mon from 0, so 126 and 11 print as 2026 and Dec. Such a
    // stamp takes 26 characters, well within the buffer.
    std::snprintf(text, sizeof text, "[%s %s %d %02d:%02d:%02d %d]", DAYS[utc->tm_wday % 7], MONTHS[utc->tm_mon % 12],
                  utc->tm_mday, utc->tm_hour, utc->tm_min, utc->tm_sec, utc->tm_year + 1900);
    return text;
}

void PurgeReport::leftBehind(const std::string& logFile, const std::vector<std::string>& files) {
    if (files.empty()) return;
    bool refused = false;
    std::FILE* log = LogStream::openForAppend(logFile, refused);
    // A log that cannot be opened drops the report without an error.
    if (log == nullptr) return;
    const std::string when = stamp(std::time(nullptr));
    for (const std::string& file : files) std::fprintf(log, "%s %s%s\n", when.c_str(), PURGE_LEFT_BEHIND, file.c_str());
    std::fclose(log);
}

}  // namespace vci
