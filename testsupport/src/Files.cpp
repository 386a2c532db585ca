#include "vci/testsupport/Files.h"

#include <fstream>
#include <iterator>

namespace vci::testsupport {

// A file that can't be opened gives an empty string and no error, so callers can't tell it from an
// empty file.
std::string readFile(const std::filesystem::path& file) {
    std::ifstream input(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>());
}

void writeFile(const std::filesystem::path& file, const std::string& content) {
    if (file.has_parent_path()) {
        std::filesystem::create_directories(file.parent_path());
    }
    std::ofstream(file, std::ios::binary) << content;
}

void copyReplacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    namespace fs = std::filesystem;
    if (!fs::is_directory(from)) {
        if (to.has_parent_path()) fs::create_directories(to.parent_path());
        // copy_file without options fails when the target exists. Removing it first also makes a
        // new file instead of writing into one that a running program may still use.
        fs::remove(to);
        fs::copy_file(from, to);
        return;
    }
    fs::create_directories(to);
    for (const auto& item : fs::directory_iterator(from)) {
        copyReplacing(item.path(), to / item.path().filename());
    }
}

}  // namespace vci::testsupport
