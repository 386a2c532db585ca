#pragma once

#include <stdexcept>
#include <string>

#include "vci/CoreExport.h"

namespace vci {

// A task failure whose code becomes the installer's exit code.
class VCICORE_EXPORT VciException : public std::runtime_error {
public:
    VciException(const std::string& message, int code) : std::runtime_error(message), errorCode(code) {}
    // Out of line, so that the library holds the class's one vtable and exports it.
    ~VciException() override;
    int getCode() const noexcept { return errorCode; }

private:
    int errorCode;
};

}  // namespace vci
