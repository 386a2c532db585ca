#include "GuardedDecompress.h"

#include <stdexcept>

#include <Poco/Delegate.h>
#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Path.h>
#include <Poco/Zip/ZipCommon.h>
#include <Poco/Zip/ZipException.h>
#include <Poco/Zip/ZipStream.h>

#include "ArchivePaths.h"
#include "EntryCopy.h"
#include "OutputFile.h"
#include "vci/PlatformProfile.h"

namespace vci {

namespace {

const char* const ILLEGAL_NAME = "Illegal entry name ";

}  // namespace

GuardedDecompress::GuardedDecompress(std::istream& in, const std::string& destination, RecordedSizes recordedSizes)
    : Poco::Zip::Decompress(in, Poco::Path(destination), false, false),
      destination(destination),
      recordedSizes(std::move(recordedSizes)) {
    // Subscribed before any other handler, so it sees each report first.
    EError += Poco::delegate(this, &GuardedDecompress::recordError);
}

GuardedDecompress::~GuardedDecompress() {
    EError -= Poco::delegate(this, &GuardedDecompress::recordError);
}

bool GuardedDecompress::handleZipEntry(std::istream& zipStream, const Poco::Zip::ZipLocalFileHeader& header) {
    const std::string target = ArchivePaths::checkedTarget(destination, header.getFileName());
    if (header.isDirectory()) {
        return handleFolder(zipStream, header);
    }
    // The zip library's own file writing loses the cause of a failed write and
    // checks sizes only once everything is on disk, so files are written here.
    std::string failure;
    try {
        failure = unpackFile(zipStream, header, target);
    } catch (const Poco::Exception& error) {
        failure = error.displayText();
    } catch (const std::exception& error) {
        failure = error.what();
    }
    if (!failure.empty()) {
        std::pair<const Poco::Zip::ZipLocalFileHeader, const std::string> report(header, failure);
        EError.notify(this, report);
        return false;
    }
    Poco::Path file(header.getFileName());
    file.makeFile();
    std::pair<const Poco::Zip::ZipLocalFileHeader, const Poco::Path> written(header, file);
    EOk.notify(this, written);
    return true;
}

bool GuardedDecompress::handleFolder(std::istream& zipStream, const Poco::Zip::ZipLocalFileHeader& header) {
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

std::string GuardedDecompress::unpackFile(std::istream& zipStream, const Poco::Zip::ZipLocalFileHeader& header,
                                          const std::string& target) {
    const std::string& name = header.getFileName();
    if (!Poco::Zip::ZipCommon::isValidPath(name)) {
        throw Poco::Zip::ZipException(ILLEGAL_NAME + name);
    }
    const auto recorded = recordedSizes.find(name);
    if (recorded == recordedSizes.end()) {
        return UNLISTED_ENTRY + name;
    }
    Poco::File(Poco::Path(target).parent()).createDirectories();

    Poco::Zip::ZipInputStream entry(zipStream, header, false);
    OutputFile out(target);
    const std::uint64_t written = EntryCopy::copy(entry, name, recorded->second, out);
    if (!entry.crcValid()) {
        Poco::File(target).remove();
        return CRC_MISMATCH + target;
    }
    // Sizes carried after the data instead of in the header are covered by the CRC.
    if (!header.searchCRCAndSizesAfterData() && written != header.getUncompressedSize()) {
        Poco::File(target).remove();
        return SIZE_MISMATCH + target;
    }
    return std::string();
}

void GuardedDecompress::recordError(const void*,
                                    std::pair<const Poco::Zip::ZipLocalFileHeader, const std::string>& info) {
    if (firstError.empty()) {
        firstError = info.second;
    }
}

}  // namespace vci
