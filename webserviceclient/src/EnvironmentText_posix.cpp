/*
 * Gives nullopt only for an unset variable; an empty one still goes through widen.
 */
#include "EnvironmentText.h"

#include <cstdlib>

#include "vci/VciUtils.h"

namespace vci {

std::optional<std::wstring> environmentText(const char* name) {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return VciUtils::widen(value);
}

}  // namespace vci
