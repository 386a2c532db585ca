#include "vci/testsupport/TemporaryFolder.h"

#include <stdexcept>

#include <Poco/TemporaryFile.h>

#include "vci/testsupport/Files.h"

namespace fs = std::filesystem;

namespace vci::testsupport {

namespace {
constexpr int NAME_ATTEMPTS = 100;
}

// create_directory reports whether it made the folder, so a name another
// process took meanwhile, or an earlier run left behind, is never shared.
std::string makeFreshTemporaryFolder() {
    for (int attempt = 0; attempt < NAME_ATTEMPTS; ++attempt) {
        const std::string candidate = Poco::TemporaryFile::tempName();
        if (fs::create_directory(candidate)) {
            return candidate;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TemporaryFolder::TemporaryFolder() : root(makeFreshTemporaryFolder()) {}

TemporaryFolder::~TemporaryFolder() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
}

std::string TemporaryFolder::join(const std::string& relative) const {
    // The names are UTF-8, which a narrow path on Windows would take for the ANSI code page.
    return root + static_cast<char>(fs::path::preferred_separator) + fs::u8path(relative).make_preferred().u8string();
}

std::string TemporaryFolder::makeFolder(const std::string& relative) const {
    const std::string folder = join(relative);
    fs::create_directories(fs::u8path(folder));
    return folder;
}

std::string TemporaryFolder::writeFile(const std::string& relative, const std::string& content) const {
    const std::string file = join(relative);
    testsupport::writeFile(fs::u8path(file), content);
    return file;
}

}  // namespace vci::testsupport
