#pragma once

#include <istream>
#include <string>
#include <utility>

#include <Poco/Zip/Decompress.h>
#include <Poco/Zip/ZipLocalFileHeader.h>

namespace vci {

// The zip library's decompressor, refusing entries that would land outside the
// destination before anything of theirs is written, and keeping the first error
// it reports so that a later, vaguer report does not replace it.
class GuardedDecompress : public Poco::Zip::Decompress {
public:
    GuardedDecompress(std::istream& in, const std::string& destination);
    ~GuardedDecompress() override;

    bool handleZipEntry(std::istream& zipStream, const Poco::Zip::ZipLocalFileHeader& header) override;

private:
    void recordError(const void* sender, std::pair<const Poco::Zip::ZipLocalFileHeader, const std::string>& info);

    std::string destination;
    std::string firstError;
};

}  // namespace vci
