#include "vci/EnvironmentValue.h"

#include <windows.h>

#include <vector>

#include "vci/base/TextConversion.h"

namespace vci {

std::optional<std::string> environmentValue(const char* name) {
    const std::wstring wideName = widen(name);
    for (DWORD size = 256;;) {
        std::vector<wchar_t> buffer(size);
        ::SetLastError(ERROR_SUCCESS);
        const DWORD length = ::GetEnvironmentVariableW(wideName.c_str(), buffer.data(), size);
        if (length == 0) {
            if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
            return std::string();
        }
        if (length < size) return narrow(std::wstring(buffer.data(), length));
        size = length;
    }
}

}  // namespace vci
