/*
 * Passes the message to std::runtime_error, which stores it for what().
 */
#include "servicefw/FrameworkException.h"

namespace servicefw {

FrameworkException::FrameworkException(const std::string& message) : std::runtime_error(message) {}

}  // namespace servicefw
