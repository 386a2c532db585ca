#include "workflow/PathLimit.h"

#include <windows.h>

namespace vci {

// The installer, its hook bundles and the connector are started and loaded by
// paths that must fit MAX_PATH, whatever the file system would hold.
std::size_t longestPathAllowed() { return MAX_PATH - 1; }

}  // namespace vci
