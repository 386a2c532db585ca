#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>

namespace vci::testsupport {

// A folder name (UTF-8) that no narrow path reaches on Windows: accented
// letters, CJK and a character outside the basic plane, a surrogate pair there.
inline constexpr char NON_ASCII_NAME[] = u8"J\u00f6s\u00e9 \u65e5\u672c \U0001D11E";
// A user name of accented letters and CJK, for a Windows profile folder.
inline constexpr char NON_ASCII_USER[] = u8"J\u00f6s\u00e9 \u65e5\u672c";

// The whole file as bytes; empty when it cannot be read.
std::string readFile(const std::filesystem::path& file);

// A text file as its lines read, whichever system wrote it: each CR LF reads as
// LF. For what the tests look for in logs; byte checks use readFile.
std::string readText(const std::filesystem::path& file);

// Writes the bytes, creating the file's parent folders first.
void writeFile(const std::filesystem::path& file, const std::string& content);

// Copies a file, or a folder's contents into `to`, replacing files already there
// and keeping the others. The standard library's own overwriting cannot be used:
// MinGW's takes any two files for one and the same.
void copyReplacing(const std::filesystem::path& from, const std::filesystem::path& to);

// The SHA-256 of the bytes in lowercase hex, the form manifests record.
std::string sha256Of(const std::string& bytes);

// Every regular file below the folder by its relative path ("/" separators), as
// "<permission bits in octal> <size> <SHA-256 of the bytes>", so that two trees
// compare by content and mode and a difference names the file. Entries whose
// name is in `skipped` are left out, with all below them.
std::map<std::string, std::string> describeTree(const std::filesystem::path& folder,
                                                const std::set<std::string>& skipped = {});

}  // namespace vci::testsupport
