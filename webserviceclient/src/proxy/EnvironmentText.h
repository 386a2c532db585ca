#pragma once

#include <optional>
#include <string>

namespace vci {

// A variable of the process's environment as text, read the way the system
// keeps it: bytes taken as UTF-8 where the environment is bytes (std::range_error
// when they are not UTF-8), UTF-16 where it is UTF-16, so that no code page stands
// between the user's value and the result.
std::optional<std::wstring> environmentText(const char* name);

}  // namespace vci
