#pragma once

#include <stdexcept>
#include <string>

#include "servicefw/Export.h"

namespace servicefw {

// Every failure of the framework: a bundle that cannot be installed or started,
// a missing service, a handle used after its framework is gone.
class SERVICEFW_EXPORT FrameworkException : public std::runtime_error {
public:
    explicit FrameworkException(const std::string& message);
};

}  // namespace servicefw
