#pragma once

#include <chrono>
#include <filesystem>
#include <string>

namespace vci::testsupport {

// Puts a copy of the stand-in program at `program` (its folders made, runnable
// by its owner). Started, the copy waits `delay`, writes the arguments it
// received beside itself and ends with `exitCode`. On Windows the name must
// end in ".exe" to be started at all.
void placeStandIn(const std::filesystem::path& program, int exitCode = 0,
                  std::chrono::milliseconds delay = std::chrono::milliseconds(0));

// The arguments the copy at `program` received, one a line; waits up to
// `deadline` for a run that was not waited for. Empty when none wrote them.
std::string standInArguments(const std::filesystem::path& program,
                             std::chrono::milliseconds deadline = std::chrono::seconds(30));

}  // namespace vci::testsupport
