#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "archive/ArchiveFile.h"

namespace vci {

// One entry as the central directory records it, kept small: an archive of a
// hundred thousand entries holds a few megabytes of these, not its headers.
struct ZipEntry {
    std::uint64_t localOffset = 0;
    std::uint64_t compressedSize = 0;
    std::uint64_t uncompressedSize = 0;
    std::uint32_t nameOffset = 0;
    std::uint32_t crc = 0;
    std::uint32_t externalAttributes = 0;
    std::uint16_t nameLength = 0;
    std::uint16_t method = 0;
    std::uint16_t flags = 0;

    static constexpr std::uint16_t STORED = 0;
    static constexpr std::uint16_t DEFLATED = 8;
    static constexpr std::uint16_t ENCRYPTED_FLAG = 0x0001;
    // The local header carries no sizes or checksum; a record after the data does.
    static constexpr std::uint16_t SIZES_AFTER_DATA_FLAG = 0x0008;

    bool sizesAfterData() const { return (flags & SIZES_AFTER_DATA_FLAG) != 0; }
};

// The central directory of a zip archive (zip64 included), read from its end
// record without looking at any entry's data.
class ZipDirectory {
public:
    static constexpr std::size_t LOCAL_HEADER_SIZE = 30;
    // The longest local header: its fixed part, a name and an extra field.
    static constexpr std::size_t LONGEST_LOCAL_HEADER = LOCAL_HEADER_SIZE + 2 * 0xffff;

    static constexpr const char* UNLISTED_ENTRY = "Archive entry missing from the central directory: ";

    // Throws std::runtime_error when the archive's directory is damaged. Something
    // that is no zip archive at all reads as one without entries for which
    // isArchive() is false.
    explicit ZipDirectory(const ArchiveFile& file);

    // Whether the file starts as a zip archive does and ends in an end record.
    bool isArchive() const { return archive; }
    std::size_t size() const { return entries.size(); }
    const ZipEntry& entry(std::size_t index) const { return entries[index]; }
    std::string name(std::size_t index) const {
        return names.substr(entries[index].nameOffset, entries[index].nameLength);
    }
    bool nameEquals(std::size_t index, const char* data, std::size_t length) const;
    // The first entry of that exact name, or size() when there is none.
    std::size_t find(const std::string& name) const;

    // Uncompressed bytes and count of the entries, each name counted once (its
    // first record), as the disk-space check asks for them; the sum saturates.
    std::uint64_t recordedBytes() const { return bytes; }
    std::uint64_t recordedFiles() const { return files; }

    // Checks the local header at the start of `header` (at least
    // LOCAL_HEADER_SIZE bytes) against the entry's central record. Returns the
    // length of the local header with its name and extra field. Throws
    // std::runtime_error for a header that disagrees; `target` names the file in
    // size and checksum messages.
    std::size_t checkLocalHeader(std::size_t index, const char* header, std::size_t available,
                                 const std::string& target) const;

private:
    void read(const ArchiveFile& file);
    void readCentral(const ArchiveFile& file, std::uint64_t offset, std::uint64_t length, std::uint64_t count);
    void countRecorded();

    std::vector<ZipEntry> entries;
    std::string names;
    std::uint64_t bytes = 0;
    std::uint64_t files = 0;
    bool archive = false;
};

}  // namespace vci
