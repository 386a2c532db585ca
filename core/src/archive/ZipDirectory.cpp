/*
 * Reads a zip archive's central directory into memory and checks local headers against it. The
 * constructor finds the end record in the file's tail, follows it to a zip64 end record where
 * needed, reads the central records in blocks and then totals entries and sizes by distinct name.
 * Entries refer to their names by offset into one shared string, which nameEquals, find and
 * countRecorded all read. A file that does not look like an archive leaves the directory empty
 * without an error, while a damaged one throws.
 */
#include "archive/ZipDirectory.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string_view>

#include <Poco/Zip/ZipException.h>

#include "vci/constants/LogTexts.h"

namespace vci {

namespace {

// Numbers are read low byte first, so 0x04034b50 stands in the file as the bytes 50 4b 03 04.
const std::uint32_t LOCAL_SIGNATURE = 0x04034b50;
const std::uint32_t CENTRAL_SIGNATURE = 0x02014b50;
const std::uint32_t END_SIGNATURE = 0x06054b50;
const std::uint32_t ZIP64_LOCATOR_SIGNATURE = 0x07064b50;
const std::uint32_t ZIP64_END_SIGNATURE = 0x06064b50;
const std::uint16_t ZIP64_EXTRA_ID = 0x0001;
const std::size_t END_RECORD_SIZE = 22;
const std::size_t LONGEST_COMMENT = 0xffff;
const std::size_t ZIP64_LOCATOR_SIZE = 20;
const std::size_t ZIP64_END_SIZE = 56;
const std::size_t CENTRAL_HEADER_SIZE = 46;
const std::size_t READ_BLOCK = 256 * 1024;
const std::uint64_t NAMES_RESERVE_LIMIT = 64 * 1024 * 1024;
const std::uint32_t UNKNOWN32 = 0xffffffffu;
const std::uint16_t UNKNOWN16 = 0xffffu;

const char* const BAD_END_RECORD = "Bad end of central directory record";
const char* const BAD_CENTRAL_DIRECTORY = "Bad central directory";
const char* const BAD_LOCAL_HEADER = "Bad local file header";
const char* const SPANNED_ARCHIVE = "Archives spanning several disks are not supported";
const char* const ENCRYPTED_ENTRY = "Encrypted entries are not supported";
const char* const UNSUPPORTED_METHOD = "Unsupported compression method";
const char* const DISAGREEING_HEADERS = "Local header disagrees with the central directory";

// The bytes are read as unsigned because a plain char from 0x80 up may be negative and would spill
// ones into the upper bits. The bytes 34 12 give 0x1234.
std::uint16_t get16(const char* at) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(at);
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

std::uint32_t get32(const char* at) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(at);
    return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
           (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
}

std::uint64_t get64(const char* at) {
    return static_cast<std::uint64_t>(get32(at)) | (static_cast<std::uint64_t>(get32(at + 4)) << 32);
}

[[noreturn]] void damaged(const std::string& what, const std::string& detail = std::string()) {
    // Reported as the zip library reports a damaged archive.
    throw std::runtime_error(detail.empty() ? Poco::Zip::ZipException(what).displayText()
                                            : Poco::Zip::ZipException(what, detail).displayText());
}

// The zip64 extra field holds, in this order, each of the values whose
// ordinary field is saturated.
struct Zip64Values {
    // Null where the ordinary field already holds the real value; readZip64 overwrites the others
    // in place.
    std::uint64_t* uncompressed = nullptr;
    std::uint64_t* compressed = nullptr;
    std::uint64_t* offset = nullptr;
};

// Walks the extra field's blocks, each an id and a size of two bytes and then the data. Only
// wanted values take up room: if just the offset is wanted, it is the first 8 bytes of the data.
// False means a block runs past the end or a wanted value is absent; some values may have been
// written by then, so callers must give up.
bool readZip64(const char* extra, std::size_t length, const Zip64Values& wanted) {
    std::size_t at = 0;
    while (at + 4 <= length) {
        const std::uint16_t id = get16(extra + at);
        const std::uint16_t size = get16(extra + at + 2);
        if (at + 4 + size > length) return false;
        if (id == ZIP64_EXTRA_ID) {
            std::size_t field = at + 4;
            const std::size_t end = field + size;
            for (std::uint64_t* value : {wanted.uncompressed, wanted.compressed, wanted.offset}) {
                if (value == nullptr) continue;
                if (field + 8 > end) return false;
                *value = get64(extra + field);
                field += 8;
            }
            return true;
        }
        at += 4 + size;
    }
    // Having no zip64 block is fine as long as no field was saturated.
    return wanted.uncompressed == nullptr && wanted.compressed == nullptr && wanted.offset == nullptr;
}

}  // namespace

ZipDirectory::ZipDirectory(const ArchiveFile& file) {
    read(file);
    countRecorded();
}

void ZipDirectory::read(const ArchiveFile& file) {
    const std::uint64_t fileSize = file.size();
    if (fileSize < END_RECORD_SIZE) return;
    const std::size_t tailLength = static_cast<std::size_t>(std::min<std::uint64_t>(fileSize, END_RECORD_SIZE + LONGEST_COMMENT));
    const std::uint64_t tailStart = fileSize - tailLength;
    std::string tail(tailLength, '\0');
    if (file.readAt(tailStart, &tail[0], tailLength) != tailLength) damaged(BAD_END_RECORD);

    std::size_t end = std::string::npos;
    // Goes backwards from the last place a whole record fits; with a 22-byte tail, position 0
    // alone is tried. Signature bytes may also occur by chance, so a match counts only if the
    // comment length it gives fits into the file. Bytes after the comment are tolerated.
    for (std::size_t at = tailLength - END_RECORD_SIZE + 1; at-- > 0;) {
        if (get32(&tail[at]) == END_SIGNATURE && at + END_RECORD_SIZE + get16(&tail[at + 20]) <= tailLength) {
            end = at;
            break;
        }
    }
    if (end == std::string::npos) return;
    const char* record = &tail[end];
    const std::uint64_t endOffset = tailStart + end;
    std::uint32_t disk = get16(record + 4);
    std::uint32_t centralDisk = get16(record + 6);
    std::uint64_t count = get16(record + 10);
    std::uint64_t centralSize = get32(record + 12);
    std::uint64_t centralOffset = get32(record + 16);
    std::uint64_t centralEnd = endOffset;

    // A saturated field can also be a true value, such as exactly 65535 entries. If no zip64
    // locator stands right before the end record, the ordinary values are therefore kept and
    // nothing is reported.
    const bool saturated = count == UNKNOWN16 || centralSize == UNKNOWN32 || centralOffset == UNKNOWN32;
    if (saturated && endOffset >= ZIP64_LOCATOR_SIZE) {
        char locator[ZIP64_LOCATOR_SIZE];
        if (file.readAt(endOffset - ZIP64_LOCATOR_SIZE, locator, sizeof locator) == sizeof locator &&
            get32(locator) == ZIP64_LOCATOR_SIGNATURE) {
            const std::uint64_t zip64End = get64(locator + 8);
            char zip64[ZIP64_END_SIZE];
            // The zip64 end record has to start no later than the locator that points to it, which
            // itself ends where the ordinary end record begins.
            if (zip64End > endOffset - ZIP64_LOCATOR_SIZE ||
                file.readAt(zip64End, zip64, sizeof zip64) != sizeof zip64 || get32(zip64) != ZIP64_END_SIGNATURE) {
                damaged(BAD_END_RECORD);
            }
            disk = get32(zip64 + 16);
            centralDisk = get32(zip64 + 20);
            count = get64(zip64 + 32);
            centralSize = get64(zip64 + 40);
            centralOffset = get64(zip64 + 48);
            centralEnd = zip64End;
        }
    }
    if (disk != 0 || centralDisk != 0) damaged(SPANNED_ARCHIVE);

    // Like a reader going through the file from its start, only a file that
    // begins as an archive is one: an error page saved under the archive's name
    // holds no entries, whatever its end looks like.
    char start[4];
    const std::size_t startLength = file.readAt(0, start, sizeof start);
    // An archive without entries has nothing before its end record, so it starts with that one.
    const std::uint32_t expected = count == 0 ? END_SIGNATURE : LOCAL_SIGNATURE;
    if (startLength != sizeof start || get32(start) != expected) return;
    archive = true;
    if (count == 0) return;
    // Compared by subtraction because the sum of two 64-bit values from the file could wrap round
    // and seem to fit.
    if (centralOffset > centralEnd || centralSize > centralEnd - centralOffset) damaged(BAD_CENTRAL_DIRECTORY);
    readCentral(file, centralOffset, centralSize, count);
}

void ZipDirectory::readCentral(const ArchiveFile& file, std::uint64_t offset, std::uint64_t length,
                               std::uint64_t count) {
    // A damaged count must not reserve more than the directory could hold.
    const std::uint64_t records = std::min<std::uint64_t>(count, length / CENTRAL_HEADER_SIZE);
    entries.reserve(static_cast<std::size_t>(records));
    // The names take at most what the records leave of the directory. Reserved
    // once, they grow by no doubling that holds the old copy beside the new one;
    // a directory claiming more than any real one holds gets no such head start.
    names.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(length - records * CENTRAL_HEADER_SIZE, NAMES_RESERVE_LIMIT)));
    std::string buffer(READ_BLOCK, '\0');
    std::size_t begin = 0;
    std::size_t filled = 0;
    std::uint64_t consumed = 0;  // of the directory, up to `begin`
    // Makes `wanted` bytes available from `begin`, or returns false when the directory or the file
    // ends first. With `begin` at 262100 and `filled` at 262144, the 44 bytes left are too few for
    // a header: they move to the front and up to 262100 more are read behind them. Reads stop at
    // `length`, so nothing after the directory is taken for a record.
    auto ensure = [&](std::size_t wanted) {
        if (filled - begin >= wanted) return true;
        std::memmove(&buffer[0], &buffer[begin], filled - begin);
        filled -= begin;
        begin = 0;
        if (buffer.size() < wanted) buffer.resize(wanted);
        const std::uint64_t readFrom = consumed + filled;
        const std::size_t room = buffer.size() - filled;
        const std::size_t toRead = static_cast<std::size_t>(std::min<std::uint64_t>(room, length - readFrom));
        filled += file.readAt(offset + readFrom, &buffer[filled], toRead);
        return filled >= wanted;
    };
    // A count above the true number of records ends in an error here, when the directory's bytes
    // run out or the next signature is wrong.
    for (std::uint64_t index = 0; index < count; ++index) {
        if (!ensure(CENTRAL_HEADER_SIZE)) damaged(BAD_CENTRAL_DIRECTORY);
        const char* record = &buffer[begin];
        if (get32(record) != CENTRAL_SIGNATURE) damaged(BAD_CENTRAL_DIRECTORY);
        const std::size_t nameLength = get16(record + 28);
        const std::size_t extraLength = get16(record + 30);
        const std::size_t recordLength = CENTRAL_HEADER_SIZE + nameLength + extraLength + get16(record + 32);
        if (!ensure(recordLength)) damaged(BAD_CENTRAL_DIRECTORY);
        // The second ensure may have moved the buffer's content, so the earlier pointer no longer
        // holds.
        record = &buffer[begin];

        ZipEntry entry;
        entry.flags = get16(record + 8);
        entry.method = get16(record + 10);
        entry.crc = get32(record + 16);
        entry.compressedSize = get32(record + 20);
        entry.uncompressedSize = get32(record + 24);
        entry.externalAttributes = get32(record + 38);
        entry.localOffset = get32(record + 42);
        const std::uint16_t startDisk = get16(record + 34);
        Zip64Values wanted;
        if (entry.uncompressedSize == UNKNOWN32) wanted.uncompressed = &entry.uncompressedSize;
        if (entry.compressedSize == UNKNOWN32) wanted.compressed = &entry.compressedSize;
        if (entry.localOffset == UNKNOWN32) wanted.offset = &entry.localOffset;
        // A start disk of 0xffff is let through like 0, being the saturated value of that field.
        if (!readZip64(record + CENTRAL_HEADER_SIZE + nameLength, extraLength, wanted) ||
            (startDisk != 0 && startDisk != UNKNOWN16)) {
            damaged(BAD_CENTRAL_DIRECTORY, std::string(record + CENTRAL_HEADER_SIZE, nameLength));
        }
        // A local header must fit between its offset and the central directory. The first test
        // keeps the subtraction in the second from wrapping, and the last keeps name offsets
        // within 32 bits.
        if (entry.localOffset > offset || offset - entry.localOffset < LOCAL_HEADER_SIZE ||
            names.size() > std::numeric_limits<std::uint32_t>::max() - nameLength) {
            damaged(BAD_CENTRAL_DIRECTORY, std::string(record + CENTRAL_HEADER_SIZE, nameLength));
        }
        // Taken before the name is appended, so it marks where the name begins. An offset stays
        // right when the string grows and moves, as a pointer would not.
        entry.nameOffset = static_cast<std::uint32_t>(names.size());
        entry.nameLength = static_cast<std::uint16_t>(nameLength);
        names.append(record + CENTRAL_HEADER_SIZE, nameLength);
        entries.push_back(entry);
        begin += recordLength;
        consumed += recordLength;
    }
    // Extra fields and comments left room unused; giving it back copies the names,
    // worth it only when much is unused.
    if (names.capacity() > 2 * names.size() + READ_BLOCK) names.shrink_to_fit();
}

// Sorts indexes by name so that equal names become neighbours, then counts each name once. The
// stable sort puts the earliest entry of a name first, and its size is the one added: "a" of 10
// bytes, "b" of 5 and another "a" of 7 add 2 files and 15 bytes.
void ZipDirectory::countRecorded() {
    std::vector<std::uint32_t> order(entries.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint32_t>(i);
    auto nameOf = [this](std::uint32_t i) {
        return std::string_view(names.data() + entries[i].nameOffset, entries[i].nameLength);
    };
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return nameOf(a) < nameOf(b); });
    const std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (i > 0 && nameOf(order[i]) == nameOf(order[i - 1])) continue;
        const std::uint64_t size = entries[order[i]].uncompressedSize;
        // Stops at the largest value instead of wrapping to a small total when the recorded sizes
        // are absurd.
        bytes = size > most - bytes ? most : bytes + size;
        ++files;
    }
}

bool ZipDirectory::nameEquals(std::size_t index, const char* data, std::size_t length) const {
    const ZipEntry& e = entries[index];
    return e.nameLength == length && std::memcmp(names.data() + e.nameOffset, data, length) == 0;
}

// Searches from the start, so of several entries with the name the first is found; the number of
// entries means there is none.
std::size_t ZipDirectory::find(const std::string& name) const {
    for (std::size_t index = 0; index < entries.size(); ++index) {
        if (nameEquals(index, name.data(), name.size())) return index;
    }
    return entries.size();
}

// Returns the length of the header with name and extra field, which is where the entry's data
// begins counted from `header`. `available` must cover all of that, or the header is reported as
// bad. `target` serves only the messages.
std::size_t ZipDirectory::checkLocalHeader(std::size_t index, const char* header, std::size_t available,
                                           const std::string& target) const {
    const ZipEntry& central = entries[index];
    if (available < LOCAL_HEADER_SIZE || get32(header) != LOCAL_SIGNATURE) damaged(BAD_LOCAL_HEADER, name(index));
    const std::uint16_t flags = get16(header + 6);
    const std::uint16_t method = get16(header + 8);
    const std::size_t nameLength = get16(header + 26);
    const std::size_t extraLength = get16(header + 28);
    const std::size_t headerLength = LOCAL_HEADER_SIZE + nameLength + extraLength;
    if (available < headerLength) damaged(BAD_LOCAL_HEADER, name(index));
    if (!nameEquals(index, header + LOCAL_HEADER_SIZE, nameLength)) {
        throw std::runtime_error(UNLISTED_ENTRY + std::string(header + LOCAL_HEADER_SIZE, nameLength));
    }
    // Either header claiming encryption is enough to refuse the entry.
    if (((flags | central.flags) & ZipEntry::ENCRYPTED_FLAG) != 0) damaged(ENCRYPTED_ENTRY, name(index));
    if (central.method != ZipEntry::STORED && central.method != ZipEntry::DEFLATED) {
        damaged(UNSUPPORTED_METHOD, name(index));
    }
    if (method != central.method || ((flags ^ central.flags) & ZipEntry::SIZES_AFTER_DATA_FLAG) != 0) {
        damaged(DISAGREEING_HEADERS, name(index));
    }
    // With the flag set, CRC and sizes follow the data and the local header does not have them
    // yet, so there is nothing to compare here. Otherwise they must equal the central record,
    // after saturated sizes have been replaced from the zip64 field.
    if ((flags & ZipEntry::SIZES_AFTER_DATA_FLAG) == 0) {
        if (get32(header + 14) != central.crc) throw std::runtime_error(CRC_MISMATCH + target);
        std::uint64_t compressed = get32(header + 18);
        std::uint64_t uncompressed = get32(header + 22);
        Zip64Values wanted;
        if (uncompressed == UNKNOWN32) wanted.uncompressed = &uncompressed;
        if (compressed == UNKNOWN32) wanted.compressed = &compressed;
        if (!readZip64(header + LOCAL_HEADER_SIZE + nameLength, extraLength, wanted)) {
            damaged(BAD_LOCAL_HEADER, name(index));
        }
        if (compressed != central.compressedSize || uncompressed != central.uncompressedSize) {
            throw std::runtime_error(SIZE_MISMATCH + target);
        }
    }
    return headerLength;
}

}  // namespace vci
