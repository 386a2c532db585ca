#pragma once

#include <string>
#include <vector>

namespace vci {

// The uninstaller's whole run, given its arguments after the program path as
// UTF-16; returns the exit code.
int runUninstaller(const std::vector<std::wstring>& arguments);

// Whether a process ending with this code tells its caller that it succeeded.
bool endsAsSuccess(int exitCode);

}  // namespace vci
