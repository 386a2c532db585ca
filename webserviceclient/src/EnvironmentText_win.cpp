#include "EnvironmentText.h"

#include <Poco/UnWindows.h>

#include <vector>

#include "vci/VciUtils.h"

namespace vci {

// The C runtime's getenv gives the value in the ANSI code page, which loses
// every character outside it; the process's own environment is read instead.
std::optional<std::wstring> environmentText(const char* name) {
    const std::wstring wideName = VciUtils::widen(name);
    for (DWORD size = 256;;) {
        std::vector<wchar_t> buffer(size);
        ::SetLastError(ERROR_SUCCESS);
        const DWORD length = ::GetEnvironmentVariableW(wideName.c_str(), buffer.data(), size);
        if (length == 0) {
            if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
            return std::wstring();
        }
        if (length < size) return std::wstring(buffer.data(), length);
        size = length;
    }
}

}  // namespace vci
