#pragma once

#include <stdexcept>
#include <string>

namespace foundation {
namespace certificates {

class TrustStoreException : public std::runtime_error {
public:
    explicit TrustStoreException(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace certificates
}  // namespace foundation
