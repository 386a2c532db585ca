#pragma once

#include <optional>
#include <string>

namespace vci::detail {

// The value of a variable of the process's environment. A variable set to the
// empty text is there, with that text: the C runtime of Windows cannot hold
// such a variable, so its copy of the environment is not the one read there.
std::optional<std::string> environmentValue(const char* name);

}  // namespace vci::detail
