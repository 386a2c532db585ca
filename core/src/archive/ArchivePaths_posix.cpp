#include "archive/ArchivePaths.h"

namespace vci {

// Linux stores every name but "." and ".." as it is written, and tells names
// apart byte by byte.
bool ArchivePaths::isUnstorableName(const std::string&) { return false; }

std::string ArchivePaths::fileKey(const std::string& relative) { return relative; }

}  // namespace vci
