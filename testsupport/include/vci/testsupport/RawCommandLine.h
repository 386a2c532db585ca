#pragma once

#include <string>

namespace vci::testsupport {

// Runs a Windows program with a command line exactly as given, not built from
// arguments (for lines no argument list gives: half a surrogate pair, a doubled
// quote), inheriting the test's environment, and waits for it. Its exit code;
// throws std::runtime_error when it cannot be started. Windows only.
unsigned long runWithRawCommandLine(const std::wstring& program, const std::wstring& commandLine);

}  // namespace vci::testsupport
