/*
 * Moves one archive entry from its stream into an OutputFile block by block, checking the size
 * before each write; success closes the file, and any exception discards it and travels on.
 */
#include "EntryCopy.h"

#include <stdexcept>
#include <vector>

namespace vci {

namespace {

const std::size_t BLOCK_SIZE = 8192;
const char* const BYTES = " bytes";

}  // namespace

std::uint64_t EntryCopy::copy(std::istream& entry, const std::string& entryName, std::uint64_t recordedSize,
                              OutputFile& out) {
    std::vector<char> block(BLOCK_SIZE);
    std::uint64_t written = 0;
    try {
        while (entry.read(block.data(), static_cast<std::streamsize>(block.size())) || entry.gcount() > 0) {
            const auto count = static_cast<std::uint64_t>(entry.gcount());
            // Subtracting cannot wrap, since written never passes recordedSize. With 10000
            // recorded, 8192 bytes leave 1808, so a next block of 1809 is refused unwritten.
            if (count > recordedSize - written) {
                throw std::runtime_error(REFUSED_ENTRY + entryName + INFLATES_PAST + std::to_string(recordedSize) +
                                         BYTES);
            }
            out.write(block.data(), static_cast<std::size_t>(count));
            written += count;
        }
        out.close();
    } catch (...) {
        out.discard();
        throw;
    }
    return written;
}

}  // namespace vci
