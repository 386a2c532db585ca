#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vci::testsupport {

// Whether the process has ended; a child of the test is reaped, and one that
// ended but is not yet reaped by its parent counts as ended.
bool processHasEnded(int pid);
// Kills the process at once.
void killProcess(int pid);
// The program a live process runs; empty when it cannot be told.
std::filesystem::path processProgram(int pid);
// Whether a live process runs that very file, told by the file's identity, so
// that it holds for a process that sees its program under another mount.
bool processRuns(int pid, const std::filesystem::path& program);
// A live process's arguments after its program name.
std::vector<std::string> processArguments(int pid);

// Live processes whose program lies below the folder.
std::vector<int> processesRunningFrom(const std::filesystem::path& folder);

}  // namespace vci::testsupport
