#include "vci/FilesInUse.h"

#include <cerrno>

#include <Poco/Exception.h>

namespace vci {

// An open file can be unlinked and renamed here; only a mount point or a
// running program's file written to is busy. Access denied is a permission,
// which no wait changes.
bool FilesInUse::isInUse(const std::exception& failure) {
    const auto* error = dynamic_cast<const Poco::Exception*>(&failure);
    return error != nullptr && (error->code() == EBUSY || error->code() == ETXTBSY);
}

std::string FilesInUse::heldFileIn(const std::string&) { return std::string(); }

}  // namespace vci
