#pragma once

#include <optional>
#include <string>

#include "vci/CoreExport.h"

namespace vci {

// The value of a variable of the process's environment, as UTF-8 where the system
// keeps it as UTF-16. A variable set to the empty text is there, with that text:
// the C runtime of Windows cannot hold such a variable, so its copy of the
// environment is not the one read there.
VCICORE_EXPORT std::optional<std::string> environmentValue(const char* name);

}  // namespace vci
