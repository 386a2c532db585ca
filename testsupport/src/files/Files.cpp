#include "vci/testsupport/Files.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include <Poco/DigestEngine.h>
#include <Poco/SHA2Engine.h>

namespace vci::testsupport {

std::string readFile(const std::filesystem::path& file) {
    std::ifstream input(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>());
}

std::string readText(const std::filesystem::path& file) {
    const std::string bytes = readFile(file);
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t index = 0; index < bytes.size(); ++index) {
        if (bytes[index] == '\r' && index + 1 < bytes.size() && bytes[index + 1] == '\n') continue;
        text.push_back(bytes[index]);
    }
    return text;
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
        fs::remove(to);
        fs::copy_file(from, to);
        return;
    }
    fs::create_directories(to);
    for (const auto& item : fs::directory_iterator(from)) {
        copyReplacing(item.path(), to / item.path().filename());
    }
}

std::string sha256Of(const std::string& bytes) {
    Poco::SHA2Engine engine(Poco::SHA2Engine::SHA_256);
    engine.update(bytes);
    return Poco::DigestEngine::digestToHex(engine.digest());
}

std::map<std::string, std::string> describeTree(const std::filesystem::path& folder,
                                                const std::set<std::string>& skipped) {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> files;
    for (auto item = fs::recursive_directory_iterator(folder); item != fs::recursive_directory_iterator(); ++item) {
        if (skipped.count(item->path().filename().string()) != 0) {
            if (item->is_directory()) item.disable_recursion_pending();
            continue;
        }
        if (!item->is_regular_file()) continue;
        Poco::SHA2Engine sha(Poco::SHA2Engine::SHA_256);
        std::ifstream input(item->path(), std::ios::binary);
        std::string block(1 << 16, '\0');
        while (input.read(block.data(), static_cast<std::streamsize>(block.size())) || input.gcount() > 0) {
            sha.update(block.data(), static_cast<unsigned>(input.gcount()));
        }
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(item->status().permissions() & fs::perms::mask));
        files[fs::relative(item->path(), folder).generic_string()] =
            std::string(mode) + " " + std::to_string(item->file_size()) + " " +
            Poco::DigestEngine::digestToHex(sha.digest());
    }
    return files;
}

}  // namespace vci::testsupport
