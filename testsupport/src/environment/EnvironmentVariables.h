#pragma once

#include <optional>
#include <string>

namespace vci::testsupport::environment {

std::optional<std::string> get(const std::string& name);
void set(const std::string& name, const std::string& value);
void unset(const std::string& name);

}  // namespace vci::testsupport::environment
