#pragma once

#include <cstddef>
#include <string>

// Searches in the logs, request logs and records that tests check.
namespace vci::testsupport {

bool contains(const std::string& text, const std::string& part);
// Overlapping occurrences count too.
std::size_t countOf(const std::string& text, const std::string& part);

}  // namespace vci::testsupport
