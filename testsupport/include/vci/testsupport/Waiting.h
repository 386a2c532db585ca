#pragma once

#include <chrono>
#include <functional>

namespace vci::testsupport {

// Asks the predicate again every `poll` until it holds or the deadline passes;
// the predicate's last answer.
bool waitUntil(const std::function<bool()>& predicate, std::chrono::milliseconds deadline,
               std::chrono::milliseconds poll = std::chrono::milliseconds(20));

}  // namespace vci::testsupport
