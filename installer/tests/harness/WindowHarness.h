#pragma once

#include <string>
#include <vector>

// The window harness: the real start-up and window over stand-in tasks. Its
// platform halves give it an entry point and tell it when the window is up.
namespace windowharness {

// Runs the harness with its arguments (without the program name) and returns
// the exit code of the run.
int run(const std::vector<std::string>& arguments);

// Called on the window's thread just before the window is made: calls `up`
// once, when the window is shown and its message loop runs.
void callWhenWindowIsUp(void (*up)());

}  // namespace windowharness
