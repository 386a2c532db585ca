#include "EnvironmentVariables.h"

#include <stdlib.h>

namespace vci::testsupport::environment {

std::optional<std::string> get(const std::string& name) {
    const char* value = ::getenv(name.c_str());
    return value == nullptr ? std::nullopt : std::optional<std::string>(value);
}

void set(const std::string& name, const std::string& value) { ::setenv(name.c_str(), value.c_str(), 1); }

void unset(const std::string& name) { ::unsetenv(name.c_str()); }

}  // namespace vci::testsupport::environment
