/*
 * Gives trust store failures a type of their own, which callers can also catch as
 * std::runtime_error.
 */
#pragma once

#include <stdexcept>
#include <string>

#include "foundation/certificates/Export.h"

namespace foundation {
namespace certificates {

class QFFLCERTIFICATES_EXPORT TrustStoreException : public std::runtime_error {
public:
    explicit TrustStoreException(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace certificates
}  // namespace foundation
