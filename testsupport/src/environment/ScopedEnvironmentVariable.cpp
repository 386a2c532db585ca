#include "vci/testsupport/ScopedEnvironmentVariable.h"

#include "EnvironmentVariables.h"

namespace vci::testsupport {

ScopedEnvironmentVariable::ScopedEnvironmentVariable(std::string variable)
    : name(std::move(variable)), previous(environment::get(name)) {
    unset();
}

ScopedEnvironmentVariable::ScopedEnvironmentVariable(std::string variable, const std::string& value)
    : name(std::move(variable)), previous(environment::get(name)) {
    set(value);
}

ScopedEnvironmentVariable::~ScopedEnvironmentVariable() {
    if (previous) {
        environment::set(name, *previous);
    } else {
        environment::unset(name);
    }
}

void ScopedEnvironmentVariable::set(const std::string& value) const { environment::set(name, value); }

void ScopedEnvironmentVariable::unset() const { environment::unset(name); }

}  // namespace vci::testsupport
