#include "TemporaryFolder.h"

#include <Poco/File.h>

namespace vci {

TemporaryFolder::TemporaryFolder() : folder(create()) {}

TemporaryFolder::~TemporaryFolder() {
    try {
        Poco::File scratch(folder);
        if (scratch.exists()) scratch.remove(true);
    } catch (...) {
        // Leftovers in the temporary directory are not worth failing for.
    }
}

}  // namespace vci
