#include "vci/EnvironmentValue.h"

#include <cstdlib>

namespace vci {

std::optional<std::string> environmentValue(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

}  // namespace vci
