#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vci::fuzz {

// A private folder for one fuzzing process, made on first use in the temporary
// directory and removed when the process ends normally.
class FuzzSandbox {
public:
    static const std::string& root();

    // Makes root()/<relative> (and its folders) and fills it with the bytes given.
    static std::string writeFile(const std::string& relative, const std::uint8_t* data, std::size_t size);

    // Makes root()/<relative> afresh, empty.
    static std::string freshFolder(const std::string& relative);
};

// One thing below a folder: its path relative to the folder ("a/b" for a file b
// in a folder a, "a/" for the folder a itself), and whether it is a symbolic
// link. Link-ness is kept apart from the name: an archive can name a plain file
// anything, "@" at its end included.
struct TreeEntry {
    std::string path;
    bool link = false;
};

// Everything below folder, sorted by path.
std::vector<TreeEntry> listTree(const std::string& folder);

// Ends the process with a report on standard error; libFuzzer keeps the input.
[[noreturn]] void fail(const std::string& what);

}  // namespace vci::fuzz
