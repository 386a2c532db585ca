#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

#include <Poco/Path.h>

#include "TemporaryFolder.h"

namespace vci {

// The temporary directory is shared by every user: mkdtemp makes a folder nobody
// else could have planted, readable by its owner only.
std::string TemporaryFolder::create() {
    std::string pattern = Poco::Path::temp() + "vci-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr) {
        throw std::runtime_error("Couldn't create a temporary folder: " + std::string(std::strerror(errno)));
    }
    return buffer.data();
}

}  // namespace vci
