/*
 * Moves one zip entry's data from the archive into its output file, keeping a running CRC-32 and
 * byte count for the caller to compare with the recorded values. open reads the local header
 * together with as much data as fits and leaves that data in the input buffer; copy starts from it
 * and fetches the rest through readInput. Because readInput overwrites the buffer, each copy needs
 * its own open first. Stored entries are written straight from the input buffer, others are
 * inflated into the output buffer.
 */
#include "archive/EntryCopy.h"

#include <zlib.h>

#include <algorithm>
#include <new>
#include <stdexcept>

#include <Poco/Exception.h>

namespace vci {

namespace {

// Large enough for the longest local header, and for few, large reads and writes.
const std::size_t BLOCK_SIZE = 256 * 1024;
// Read with a small entry's header, so that most small files take one read.
const std::size_t EXTRA_FIELD_ALLOWANCE = 256;
const char* const BYTES = " bytes";

}  // namespace

struct EntryCopy::Inflater {
    z_stream stream{};
    Inflater() {
        // Raw deflate: zip entries carry neither a zlib header nor an Adler-32.
        if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) throw std::bad_alloc();
    }
    ~Inflater() { inflateEnd(&stream); }
};

EntryCopy::EntryCopy(const ArchiveFile& archive, const ZipDirectory& directory)
    : archive(archive), directory(directory), input(BLOCK_SIZE), output(BLOCK_SIZE) {}

// Defined here because the unique_ptr can destroy an Inflater only where that type is complete.
EntryCopy::~EntryCopy() = default;

void EntryCopy::open(std::size_t index, const std::string& target) {
    current = index;
    const ZipEntry& entry = directory.entry(index);
    const std::uint64_t guess = ZipDirectory::LOCAL_HEADER_SIZE + entry.nameLength + EXTRA_FIELD_ALLOWANCE +
                                std::min<std::uint64_t>(entry.compressedSize, input.size());
    std::size_t held = archive.readAt(entry.localOffset, input.data(), std::min<std::uint64_t>(guess, input.size()));
    std::size_t headerLength = 0;
    try {
        headerLength = directory.checkLocalHeader(index, input.data(), held, target);
    } catch (const std::runtime_error&) {
        // A second read helps only if the first got all it asked for and the buffer has room left.
        // A full buffer cannot hold more, and a short read already met the archive's end. A header
        // refused for another reason is refused again below.
        if (held == input.size() || held < guess) throw;
        // An extra field longer than guessed: the whole header fits the buffer.
        held = archive.readAt(entry.localOffset, input.data(), input.size());
        headerLength = directory.checkLocalHeader(index, input.data(), held, target);
    }
    dataOffset = entry.localOffset + headerLength;
    inputStart = headerLength;
    // The read may run into whatever follows the entry. With 1306 bytes held, a 60-byte header and
    // 1000 compressed bytes, 1246 remain but only 1000 count.
    inputHeld = static_cast<std::size_t>(std::min<std::uint64_t>(held - headerLength, entry.compressedSize));
}

EntryCopy::Copied EntryCopy::copy(const std::string& entryName, std::uint64_t recordedSize, OutputFile& out) {
    try {
        return directory.entry(current).method == ZipEntry::STORED ? copyStored(entryName, recordedSize, out)
                                                                   : copyDeflated(entryName, recordedSize, out);
    } catch (...) {
        // Covers write failures as well as refused or corrupt data, so no partial file is left
        // behind.
        out.discard();
        throw;
    }
}

std::size_t EntryCopy::readInput(std::uint64_t offset, std::uint64_t remaining) {
    const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(remaining, input.size()));
    return archive.readAt(offset, input.data(), wanted);
}

void EntryCopy::refuse(const std::string& entryName, std::uint64_t recordedSize) const {
    throw std::runtime_error(REFUSED_ENTRY + entryName + INFLATES_PAST + std::to_string(recordedSize) + BYTES);
}

EntryCopy::Copied EntryCopy::copyStored(const std::string& entryName, std::uint64_t recordedSize, OutputFile& out) {
    const std::uint64_t size = directory.entry(current).compressedSize;
    Copied copied;
    copied.crc = static_cast<std::uint32_t>(crc32(0, nullptr, 0));
    const char* block = input.data() + inputStart;
    std::size_t count = inputHeld;
    while (true) {
        // Checked before writing, so written never exceeds recordedSize and the subtraction cannot
        // wrap. With 100 recorded and 90 written, a block of 20 is refused because only 10 may
        // follow.
        if (count > recordedSize - copied.written) refuse(entryName, recordedSize);
        copied.crc = static_cast<std::uint32_t>(
            crc32(copied.crc, reinterpret_cast<const Bytef*>(block), static_cast<uInt>(count)));
        out.write(block, count);
        copied.written += count;
        if (copied.written == size) break;
        count = readInput(dataOffset + copied.written, size - copied.written);
        block = input.data();
        if (count == 0) {
            copied.complete = false;
            break;
        }
    }
    return copied;
}

EntryCopy::Copied EntryCopy::copyDeflated(const std::string& entryName, std::uint64_t recordedSize,
                                         OutputFile& out) {
    if (!inflater) inflater = std::make_unique<Inflater>();
    z_stream& stream = inflater->stream;
    // Starts a new stream while keeping the memory zlib allocated for earlier entries, and clears
    // whatever state a failed one left.
    inflateReset(&stream);
    const std::uint64_t size = directory.entry(current).compressedSize;
    // Counts compressed bytes handed to zlib, including those open had already read, so it also
    // gives the next read's offset within the data.
    std::uint64_t consumed = inputHeld;
    stream.next_in = reinterpret_cast<Bytef*>(input.data() + inputStart);
    stream.avail_in = static_cast<uInt>(inputHeld);

    Copied copied;
    copied.crc = static_cast<std::uint32_t>(crc32(0, nullptr, 0));
    std::size_t pending = 0;
    auto flush = [&] {
        copied.crc = static_cast<std::uint32_t>(
            crc32(copied.crc, reinterpret_cast<const Bytef*>(output.data()), static_cast<uInt>(pending)));
        out.write(output.data(), pending);
        copied.written += pending;
        pending = 0;
    };
    while (true) {
        if (stream.avail_in == 0 && consumed < size) {
            const std::size_t got = readInput(dataOffset + consumed, size - consumed);
            if (got == 0) break;
            consumed += got;
            stream.next_in = reinterpret_cast<Bytef*>(input.data());
            stream.avail_in = static_cast<uInt>(got);
        }
        // Output gathers behind what is still pending, so small results are joined into one large
        // write.
        stream.next_out = reinterpret_cast<Bytef*>(output.data() + pending);
        stream.avail_out = static_cast<uInt>(output.size() - pending);
        const int result = inflate(&stream, Z_NO_FLUSH);
        pending = output.size() - stream.avail_out;
        // pending is not yet part of written, so both together are held to the recorded size
        // before anything is flushed.
        if (pending > recordedSize - copied.written) refuse(entryName, recordedSize);
        if (result == Z_STREAM_END) {
            flush();
            return copied;
        }
        // Z_BUF_ERROR only says that no progress was possible. It ends the copy once all
        // compressed bytes are used up; otherwise the next round supplies more input.
        if (result == Z_BUF_ERROR && stream.avail_in == 0 && consumed >= size) break;
        if (result != Z_OK && result != Z_BUF_ERROR) {
            throw std::runtime_error(
                Poco::IOException(stream.msg != nullptr ? stream.msg : zError(result)).displayText());
        }
        // Emptying a full buffer here guarantees that the next inflate call has room to write.
        if (pending == output.size()) flush();
    }
    // The compressed data ended before its stream did.
    flush();
    copied.complete = false;
    return copied;
}

}  // namespace vci
