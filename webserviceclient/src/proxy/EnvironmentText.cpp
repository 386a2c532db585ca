#include "proxy/EnvironmentText.h"

#include "vci/EnvironmentValue.h"
#include "vci/base/TextConversion.h"

namespace vci {

// Read through the process's own environment, not the C runtime's getenv, which
// gives the value in the ANSI code page on Windows and loses every character
// outside it.
std::optional<std::wstring> environmentText(const char* name) {
    const std::optional<std::string> value = environmentValue(name);
    if (!value) return std::nullopt;
    return widen(*value);
}

}  // namespace vci
