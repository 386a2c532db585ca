#include "files/DiskSpace.h"

#include <limits>
#include <stdexcept>

#include <Poco/File.h>
#include <Poco/Path.h>

#include "vci/VciLog.h"
#include "vci/constants/LogTexts.h"

namespace vci {

namespace {

const char* const CANNOT_UNPACK = "Cannot unpack ";
const char* const INTO = " into ";
const char* const NEEDS = " (needs ";
const char* const BYTES_FREE = " bytes, ";
const char* const BYTES_FREE_END = " bytes free)";

std::string nearestExistingFolder(const std::string& folder) {
    Poco::Path path(folder);
    path.makeDirectory();
    path.makeAbsolute();
    while (!Poco::File(path).exists() && path.depth() > 0) {
        path.popDirectory();
    }
    return path.toString();
}

std::uint64_t saturatingSum(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

}  // namespace

void DiskSpace::require(const std::string& folder, std::uint64_t bytes, std::uint64_t files, const std::string& what) {
    const std::uint64_t allowance =
        files > std::numeric_limits<std::uint64_t>::max() / BLOCK_ALLOWANCE ? std::numeric_limits<std::uint64_t>::max()
                                                                             : files * BLOCK_ALLOWANCE;
    const std::uint64_t needed = saturatingSum(bytes, allowance);
    const std::uint64_t free = available(nearestExistingFolder(folder));
    if (needed <= free) {
        return;
    }
    const std::string message = CANNOT_UNPACK + what + INTO + folder + ": " + NOT_ENOUGH_SPACE + NEEDS +
                                std::to_string(needed) + BYTES_FREE + std::to_string(free) + BYTES_FREE_END;
    VciLog::writeToLog(message);
    throw std::runtime_error(message);
}

}  // namespace vci
