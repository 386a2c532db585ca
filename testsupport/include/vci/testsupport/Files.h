#pragma once

#include <filesystem>
#include <string>

namespace vci::testsupport {

// The whole file as bytes; empty when it cannot be read.
std::string readFile(const std::filesystem::path& file);

// Writes the bytes, creating the file's parent folders first.
void writeFile(const std::filesystem::path& file, const std::string& content);

// Copies a file, or a folder's contents into `to`, replacing files already there
// and keeping the others. The standard library's own overwriting cannot be used:
// MinGW's takes any two files for one and the same.
void copyReplacing(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace vci::testsupport
