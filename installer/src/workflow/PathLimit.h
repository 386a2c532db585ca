#pragma once

#include <cstddef>

namespace vci {

// The longest path, in the system's own characters, that the system's file
// calls take without a terminator.
std::size_t longestPathAllowed();

}  // namespace vci
