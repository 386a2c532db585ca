#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "archive/ArchiveFile.h"
#include "files/OutputFile.h"
#include "archive/ZipDirectory.h"

namespace vci {

// Copies the bytes of archive entries into their files, never more than the size
// the archive recorded for an entry: an entry that inflates further is stopped
// as soon as it passes that size, before it can fill the disk.
//
// One copier serves one thread; it keeps its buffers and its inflater from
// entry to entry.
class EntryCopy {
public:
    static constexpr const char* REFUSED_ENTRY = "Refused archive entry ";
    static constexpr const char* INFLATES_PAST = ": it inflates past its recorded size of ";

    struct Copied {
        std::uint64_t written = 0;
        std::uint32_t crc = 0;
        // Whether the compressed data ended where its stream says it ends.
        bool complete = true;
    };

    EntryCopy(const ArchiveFile& archive, const ZipDirectory& directory);
    ~EntryCopy();
    EntryCopy(const EntryCopy&) = delete;
    EntryCopy& operator=(const EntryCopy&) = delete;

    // Reads the entry's local header and checks it against the central
    // directory (std::runtime_error when they disagree). `target` names the
    // file in size and checksum messages.
    void open(std::size_t index, const std::string& target);

    // Copies the entry opened last into `out` (which stays open), at most
    // `recordedSize` bytes. On any failure the file is removed and the failure
    // thrown (std::runtime_error, OutputFile::Error).
    Copied copy(const std::string& entryName, std::uint64_t recordedSize, OutputFile& out);

private:
    Copied copyStored(const std::string& entryName, std::uint64_t recordedSize, OutputFile& out);
    Copied copyDeflated(const std::string& entryName, std::uint64_t recordedSize, OutputFile& out);
    std::size_t readInput(std::uint64_t offset, std::uint64_t remaining);
    [[noreturn]] void refuse(const std::string& entryName, std::uint64_t recordedSize) const;

    struct Inflater;

    const ArchiveFile& archive;
    const ZipDirectory& directory;
    std::vector<char> input;
    std::vector<char> output;
    std::unique_ptr<Inflater> inflater;
    std::size_t current = 0;
    // Of the entry opened last: where its compressed data starts in the archive,
    // and how much of it `input` already holds from `inputStart` on.
    std::uint64_t dataOffset = 0;
    std::size_t inputStart = 0;
    std::size_t inputHeld = 0;
};

}  // namespace vci
