#include "EnvironmentVariables.h"

#include <Poco/UnWindows.h>
#include <Poco/UnicodeConverter.h>

#include <stdlib.h>

#include <vector>

namespace vci::testsupport::environment {

namespace {
std::wstring wide(const std::string& text) {
    std::wstring result;
    Poco::UnicodeConverter::toUTF16(text, result);
    return result;
}
}  // namespace

// The C runtime keeps its own copy of the environment beside the process's: the
// code under test reads either, and child processes inherit the process's, so
// both are changed.
std::optional<std::string> get(const std::string& name) {
    const std::wstring wideName = wide(name);
    const DWORD size = ::GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
    if (size == 0) {
        return std::nullopt;
    }
    std::vector<wchar_t> value(size);
    const DWORD length = ::GetEnvironmentVariableW(wideName.c_str(), value.data(), size);
    if (length >= size) {
        return std::nullopt;
    }
    std::string result;
    Poco::UnicodeConverter::toUTF8(std::wstring(value.data(), length), result);
    return result;
}

void set(const std::string& name, const std::string& value) {
    const std::wstring wideName = wide(name);
    const std::wstring wideValue = wide(value);
    ::SetEnvironmentVariableW(wideName.c_str(), wideValue.c_str());
    ::_wputenv_s(wideName.c_str(), wideValue.c_str());
}

void unset(const std::string& name) {
    const std::wstring wideName = wide(name);
    ::SetEnvironmentVariableW(wideName.c_str(), nullptr);
    ::_wputenv_s(wideName.c_str(), L"");
}

}  // namespace vci::testsupport::environment
