#include "GuardedDecompress.h"

#include <stdexcept>

#include <Poco/Delegate.h>
#include <Poco/Path.h>

#include "ArchivePaths.h"

namespace vci {

GuardedDecompress::GuardedDecompress(std::istream& in, const std::string& destination)
    : Poco::Zip::Decompress(in, Poco::Path(destination), false, false), destination(destination) {
    // Subscribed before any other handler, so it sees each report first.
    EError += Poco::delegate(this, &GuardedDecompress::recordError);
}

GuardedDecompress::~GuardedDecompress() {
    EError -= Poco::delegate(this, &GuardedDecompress::recordError);
}

bool GuardedDecompress::handleZipEntry(std::istream& zipStream, const Poco::Zip::ZipLocalFileHeader& header) {
    ArchivePaths::checkedTarget(destination, header.getFileName());
    try {
        return Poco::Zip::Decompress::handleZipEntry(zipStream, header);
    } catch (const std::exception&) {
        // The decompressor catches what its error handlers throw and reports it
        // again as an "Unknown Exception"; the first report names the real cause.
        if (!firstError.empty()) {
            throw std::runtime_error(firstError);
        }
        throw;
    }
}

void GuardedDecompress::recordError(const void*,
                                    std::pair<const Poco::Zip::ZipLocalFileHeader, const std::string>& info) {
    if (firstError.empty()) {
        firstError = info.second;
    }
}

}  // namespace vci
