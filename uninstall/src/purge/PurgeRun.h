#pragma once

#include <string>
#include <vector>

namespace vci {

// The purge helper's whole run over its arguments (UTF-8, program name left
// out); returns the exit code. Each platform's entry point hands its arguments
// over in that form.
int runPurgeHelper(const std::vector<std::string>& args);

}  // namespace vci
