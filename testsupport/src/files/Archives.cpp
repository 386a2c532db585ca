#include "vci/testsupport/Archives.h"

#include <cstdint>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include <Poco/DateTime.h>
#include <Poco/Path.h>
#include <Poco/Zip/Compress.h>

#include "vci/testsupport/Files.h"

namespace fs = std::filesystem;

namespace vci::testsupport {

namespace {

// The zip format's records, as far as the mode needs them.
constexpr std::uint32_t END_RECORD_SIGNATURE = 0x06054b50;
constexpr std::uint32_t CENTRAL_RECORD_SIGNATURE = 0x02014b50;
constexpr std::size_t END_RECORD_SIZE = 22;
constexpr std::size_t END_ENTRY_COUNT = 10;
constexpr std::size_t END_CENTRAL_OFFSET = 16;
constexpr std::size_t CENTRAL_HOST_SYSTEM = 5;
constexpr std::size_t CENTRAL_NAME_LENGTH = 28;
constexpr std::size_t CENTRAL_EXTERNAL_ATTRIBUTES = 38;
constexpr std::size_t CENTRAL_RECORD_SIZE = 46;
constexpr unsigned char UNIX_HOST = 3;
// A regular file's type bits in a Unix mode, kept above the 16 bits of DOS attributes.
constexpr std::uint32_t REGULAR_FILE = 0100000;
constexpr int UNIX_MODE_SHIFT = 16;

std::uint32_t readNumber(const std::string& bytes, std::size_t offset, int size) {
    std::uint32_t value = 0;
    for (int index = size - 1; index >= 0; --index) {
        value = (value << 8) | static_cast<unsigned char>(bytes.at(offset + index));
    }
    return value;
}

void writeNumber(std::string& bytes, std::size_t offset, std::uint32_t value) {
    for (int index = 0; index < 4; ++index) bytes.at(offset + index) = static_cast<char>((value >> (8 * index)) & 0xff);
}

// The zip library records no modes of its own: each file entry of the central
// directory gets its file's permission bits.
void recordModes(const fs::path& folder, const fs::path& archive) {
    std::string bytes = readFile(archive);
    if (bytes.size() < END_RECORD_SIZE ||
        readNumber(bytes, bytes.size() - END_RECORD_SIZE, 4) != END_RECORD_SIGNATURE) {
        throw std::runtime_error("no end record in " + archive.string());
    }
    const std::size_t end = bytes.size() - END_RECORD_SIZE;
    const std::uint32_t entries = readNumber(bytes, end + END_ENTRY_COUNT, 2);
    std::size_t record = readNumber(bytes, end + END_CENTRAL_OFFSET, 4);
    for (std::uint32_t entry = 0; entry < entries; ++entry) {
        if (readNumber(bytes, record, 4) != CENTRAL_RECORD_SIGNATURE) {
            throw std::runtime_error("broken central directory in " + archive.string());
        }
        const std::uint32_t nameLength = readNumber(bytes, record + CENTRAL_NAME_LENGTH, 2);
        const std::uint32_t extraLength = readNumber(bytes, record + CENTRAL_NAME_LENGTH + 2, 2);
        const std::uint32_t commentLength = readNumber(bytes, record + CENTRAL_NAME_LENGTH + 4, 2);
        const std::string name = bytes.substr(record + CENTRAL_RECORD_SIZE, nameLength);
        if (!name.empty() && name.back() != '/') {
            const auto permissions = static_cast<std::uint32_t>(fs::status(folder / name).permissions()) & 0777;
            bytes.at(record + CENTRAL_HOST_SYSTEM) = static_cast<char>(UNIX_HOST);
            writeNumber(bytes, record + CENTRAL_EXTERNAL_ATTRIBUTES, (REGULAR_FILE | permissions) << UNIX_MODE_SHIFT);
        }
        record += CENTRAL_RECORD_SIZE + nameLength + extraLength + commentLength;
    }
    std::ofstream(archive, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace

void zipFolder(const fs::path& folder, const fs::path& archive) {
    if (archive.has_parent_path()) fs::create_directories(archive.parent_path());
    {
        std::ofstream out(archive, std::ios::binary | std::ios::trunc);
        Poco::Zip::Compress compress(out, true);
        for (const auto& item : fs::recursive_directory_iterator(folder)) {
            const std::string name = item.path().lexically_relative(folder).generic_string();
            if (item.is_directory()) {
                compress.addDirectory(Poco::Path(name + "/", Poco::Path::PATH_UNIX), Poco::DateTime());
            } else if (item.is_regular_file()) {
                compress.addFile(Poco::Path(item.path().string()), Poco::Path(name, Poco::Path::PATH_UNIX));
            }
        }
        compress.close();
    }
    recordModes(folder, archive);
}

void writeZip(const fs::path& archive, const std::vector<std::pair<std::string, std::string>>& entries,
              bool sizesAfterData, bool zip64) {
    if (archive.has_parent_path()) fs::create_directories(archive.parent_path());
    std::ofstream out(archive, std::ios::binary | std::ios::trunc);
    Poco::Zip::Compress compress(out, !sizesAfterData, zip64);
    for (const auto& [name, content] : entries) {
        std::istringstream in(content);
        compress.addFile(in, Poco::DateTime(), Poco::Path(name, Poco::Path::PATH_UNIX));
    }
    compress.close();
}

}  // namespace vci::testsupport
