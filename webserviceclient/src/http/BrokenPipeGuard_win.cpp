#include "http/BrokenPipeGuard.h"

namespace vci {

// Windows raises no signal for a write to a closed connection.
BrokenPipeGuard::BrokenPipeGuard() = default;
BrokenPipeGuard::~BrokenPipeGuard() = default;

}  // namespace vci
