#pragma once

#include <cstdint>
#include <istream>
#include <map>
#include <string>
#include <utility>

#include <Poco/Zip/Decompress.h>
#include <Poco/Zip/ZipLocalFileHeader.h>

namespace vci {

// The zip library's decompressor, refusing entries that would land outside the
// destination before anything of theirs is written, writing no entry past the
// size the archive's central directory records for it, and keeping the first
// error it reports so that a later, vaguer report does not replace it.
class GuardedDecompress : public Poco::Zip::Decompress {
public:
    // Uncompressed sizes by entry name, as the central directory records them.
    using RecordedSizes = std::map<std::string, std::uint64_t>;

    static constexpr const char* UNLISTED_ENTRY = "Archive entry missing from the central directory: ";
    static constexpr const char* CRC_MISMATCH = "CRC mismatch. Corrupt file: ";
    static constexpr const char* SIZE_MISMATCH = "Filesizes do not match. Corrupt file: ";

    GuardedDecompress(std::istream& in, const std::string& destination, RecordedSizes recordedSizes);
    ~GuardedDecompress() override;

    bool handleZipEntry(std::istream& zipStream, const Poco::Zip::ZipLocalFileHeader& header) override;

private:
    bool handleFolder(std::istream& zipStream, const Poco::Zip::ZipLocalFileHeader& header);
    // Writes one file entry; returns the failure to report, empty on success.
    std::string unpackFile(std::istream& zipStream, const Poco::Zip::ZipLocalFileHeader& header,
                           const std::string& target);
    void recordError(const void* sender, std::pair<const Poco::Zip::ZipLocalFileHeader, const std::string>& info);

    std::string destination;
    RecordedSizes recordedSizes;
    std::string firstError;
};

}  // namespace vci
