/*
 * Checks the purge helper's arguments and turns them into fields, throwing a different exception
 * for a bad directory than for a bad process id. The directory is checked first; process id and
 * log file may be absent.
 */
#include "PurgeArguments.h"

#include <cerrno>
#include <cstdlib>
#include <limits>

#include "vci/PlatformProfile.h"

namespace vci {

namespace {

const char NO_DIRECTORY[] = "No installation directory given";
const char NO_MARKER[] = "Not a connector version directory: ";
const char BAD_PROCESS_ID[] = "Not a decimal 32-bit process id: ";

std::int32_t parseProcessId(const std::string& text) {
    // The digits are checked here because strtoll would skip leading blanks and ignore trailing
    // text: "+12" gives 12, while "12a", "-" and an empty text are refused.
    std::size_t digitsFrom = (!text.empty() && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
    if (digitsFrom == text.size() ||
        text.find_first_not_of("0123456789", digitsFrom) != std::string::npos) {
        throw ProcessIdRefused(BAD_PROCESS_ID + text);
    }
    // strtoll sets errno on overflow but never clears it, so an old ERANGE would refuse a good
    // number.
    errno = 0;
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    if (errno == ERANGE || value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max()) {
        throw ProcessIdRefused(BAD_PROCESS_ID + text);
    }
    return static_cast<std::int32_t>(value);
}

}  // namespace

PurgeArguments PurgeArguments::parse(const std::vector<std::string>& args) {
    if (args.empty()) {
        throw DirectoryRefused(NO_DIRECTORY);
    }
    PurgeArguments parsed;
    parsed.installDirectory = args[0];
    // The marker may stand anywhere in the path.
    if (parsed.installDirectory.find(platform::PURGE_MARKER) == std::string::npos) {
        throw DirectoryRefused(NO_MARKER + parsed.installDirectory);
    }
    if (args.size() > 1) {
        parsed.processId = parseProcessId(args[1]);
    }
    if (args.size() > 2) {
        parsed.logFile = args[2];
    }
    return parsed;
}

}  // namespace vci
