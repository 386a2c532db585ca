#pragma once

#include <stdexcept>

namespace vci {

// A response whose body ended before it was complete: a failed attempt, retried
// like a connection that gave no response.
class TransferCutShort : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace vci
