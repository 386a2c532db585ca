#include "EnvironmentVariables.h"

#include <windows.h>

#include <stdlib.h>

#include <vector>

#include "vci/base/TextConversion.h"

namespace vci::testsupport::environment {

// The C runtime keeps its own copy of the environment beside the process's: the
// code under test reads either, and child processes inherit the process's, so
// both are changed.
std::optional<std::string> get(const std::string& name) {
    const std::wstring wideName = vci::widen(name);
    ::SetLastError(ERROR_SUCCESS);
    const DWORD size = ::GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
    if (size == 0) {
        // A variable set to the empty text has size 0 too, but no error.
        return ::GetLastError() == ERROR_ENVVAR_NOT_FOUND ? std::nullopt : std::optional<std::string>(std::string());
    }
    std::vector<wchar_t> value(size);
    const DWORD length = ::GetEnvironmentVariableW(wideName.c_str(), value.data(), size);
    if (length >= size) {
        return std::nullopt;
    }
    return vci::narrow(std::wstring(value.data(), length));
}

void set(const std::string& name, const std::string& value) {
    const std::wstring wideName = vci::widen(name);
    const std::wstring wideValue = vci::widen(value);
    // The runtime cannot hold an empty value: it removes the variable, from the
    // process's environment too, so the process's value is set after it.
    ::_wputenv_s(wideName.c_str(), wideValue.c_str());
    ::SetEnvironmentVariableW(wideName.c_str(), wideValue.c_str());
}

void unset(const std::string& name) {
    const std::wstring wideName = vci::widen(name);
    ::SetEnvironmentVariableW(wideName.c_str(), nullptr);
    ::_wputenv_s(wideName.c_str(), L"");
}

}  // namespace vci::testsupport::environment
