#include "vci/TemporarySpace.h"

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <Poco/Path.h>

namespace vci {

// mkdtemp makes the folder with mode 0700 and only under a name that was free,
// trying other random names itself.
std::string TemporarySpace::createLastingFolder(const std::string& namePrefix) {
    std::string pattern = Poco::Path::temp() + namePrefix + "XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error(std::strerror(errno));
    }
    return pattern;
}

}  // namespace vci
