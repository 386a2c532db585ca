#pragma once

#include <stdexcept>
#include <string>

#include "vci/CoreExport.h"

namespace vci {

// A task failure whose code becomes the installer's exit code.
class VCICORE_EXPORT VciException : public std::runtime_error {
public:
    VciException(const std::string& message, int code) : std::runtime_error(message), errorCode(code) {}
    // Defined in the library, so that its type information is the library's own
    // and code in other libraries can throw it.
    ~VciException() override;
    int getCode() const noexcept { return errorCode; }

private:
    int errorCode;
};

}  // namespace vci
