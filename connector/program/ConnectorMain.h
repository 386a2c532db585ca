#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace sampleconnector {

// The connector's whole run, given its arguments after the program name: records
// how it was started, then runs until it is told to stop or its installation no
// longer names it as the running connector. Returns the exit code.
int runConnector(const std::vector<std::string>& arguments);

// The calls that differ between the systems.
namespace program {

// This program's own file; empty when the system cannot tell.
std::filesystem::path ownFile();
int ownProcessId();
// Creates the folder for this user alone; true when it exists afterwards.
bool makeOwnFolder(const std::filesystem::path& folder);
// From here on a request to stop is kept for waitForStop instead of ending the
// process at once. False when requests cannot be received.
bool listenForStop();
// Waits at most `interval` for a request to stop; true when one came.
bool waitForStop(std::chrono::milliseconds interval);
// Puts `from` in the place of `to` in one step.
bool replaceFile(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace program

}  // namespace sampleconnector
