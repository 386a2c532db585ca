#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <Poco/Checksum.h>

// Zip archives for tests made byte by byte, where the entry is one the zip
// library would never write (a name leaving the destination, a recorded Unix
// mode); the ordinary ones come from vci::testsupport::writeZip.
namespace zipfixtures {

struct StoredEntry {
    std::string name;
    std::string data;
    // Unix mode in the high 16 bits, as Unix zip tools record it; 0 for none.
    std::uint32_t unixMode = 0;
};

inline void putLittleEndian(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

// Uncompressed entries, a central directory made on a Unix host, and the end record.
inline std::string storedArchiveBytes(const std::vector<StoredEntry>& entries) {
    const std::uint32_t unixHostVersion = (3u << 8) | 20u;
    std::string out, central;
    for (const auto& entry : entries) {
        Poco::Checksum crc(Poco::Checksum::TYPE_CRC32);
        crc.update(entry.data);
        const auto offset = static_cast<std::uint32_t>(out.size());
        const auto size = static_cast<std::uint32_t>(entry.data.size());
        const auto nameLength = static_cast<std::uint32_t>(entry.name.size());

        putLittleEndian(out, 0x04034b50, 4);
        for (std::uint32_t field : {20u, 0u, 0u, 0u, 0x21u}) putLittleEndian(out, field, 2);
        for (std::uint32_t field : {crc.checksum(), size, size}) putLittleEndian(out, field, 4);
        putLittleEndian(out, nameLength, 2);
        putLittleEndian(out, 0, 2);
        out += entry.name + entry.data;

        putLittleEndian(central, 0x02014b50, 4);
        for (std::uint32_t field : {unixHostVersion, 20u, 0u, 0u, 0u, 0x21u}) putLittleEndian(central, field, 2);
        for (std::uint32_t field : {crc.checksum(), size, size}) putLittleEndian(central, field, 4);
        for (std::uint32_t field : {nameLength, 0u, 0u, 0u, 0u}) putLittleEndian(central, field, 2);
        putLittleEndian(central, entry.unixMode << 16, 4);
        putLittleEndian(central, offset, 4);
        central += entry.name;
    }
    const auto centralOffset = static_cast<std::uint32_t>(out.size());
    out += central;
    putLittleEndian(out, 0x06054b50, 4);
    for (std::uint32_t field : {0u, 0u}) putLittleEndian(out, field, 2);
    for (std::size_t i = 0; i < 2; ++i) putLittleEndian(out, static_cast<std::uint32_t>(entries.size()), 2);
    putLittleEndian(out, static_cast<std::uint32_t>(central.size()), 4);
    putLittleEndian(out, centralOffset, 4);
    putLittleEndian(out, 0, 2);
    return out;
}

inline void patchLittleEndian(std::string& bytes, std::size_t offset, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<char>((value >> (8 * i)) & 0xff);
}

inline std::uint32_t readLittleEndian(const std::string& bytes, std::size_t offset) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[offset + i]);
    return value;
}

// The archive of a single entry (made with writeZip, sizes in the
// headers), its entry now claiming `size` uncompressed bytes in both its local
// header and its central directory record. Nothing else changes: the data and
// its checksum still describe the real content.
inline std::string withClaimedSize(std::string bytes, std::uint32_t size) {
    const std::size_t localSizeOffset = 22, centralSizeOffset = 24, endRecordSize = 22, centralStartOffset = 16;
    const std::uint32_t centralStart = readLittleEndian(bytes, bytes.size() - endRecordSize + centralStartOffset);
    patchLittleEndian(bytes, localSizeOffset, size);
    patchLittleEndian(bytes, centralStart + centralSizeOffset, size);
    return bytes;
}

// Where the local header of the entry at `index` starts in storedArchiveBytes' output.
inline std::size_t storedHeaderOffset(const std::vector<StoredEntry>& entries, std::size_t index) {
    std::size_t offset = 0;
    for (std::size_t i = 0; i < index; ++i) offset += 30 + entries[i].name.size() + entries[i].data.size();
    return offset;
}

// Where the data of the entry at `index` starts in storedArchiveBytes' output.
inline std::size_t storedDataOffset(const std::vector<StoredEntry>& entries, std::size_t index) {
    std::size_t offset = 0;
    for (std::size_t i = 0; i < index; ++i) offset += 30 + entries[i].name.size() + entries[i].data.size();
    return offset + 30 + entries[index].name.size();
}

}  // namespace zipfixtures
