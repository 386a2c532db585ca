/*
 * Gives the POSIX path limit, less PATH_MAX's place for the terminator.
 */
#include "workflow/PathLimit.h"

#include <climits>

namespace vci {

std::size_t longestPathAllowed() { return PATH_MAX - 1; }

}  // namespace vci
