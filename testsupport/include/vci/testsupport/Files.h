#pragma once

#include <filesystem>
#include <string>

namespace vci::testsupport {

// The whole file as bytes; empty when it cannot be read.
std::string readFile(const std::filesystem::path& file);

// Writes the bytes, creating the file's parent folders first.
void writeFile(const std::filesystem::path& file, const std::string& content);

}  // namespace vci::testsupport
