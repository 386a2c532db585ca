#include "vci/Extractor.h"

#include <algorithm>
#include <fstream>
#include <regex>
#include <stdexcept>
#include <vector>

#include <Poco/Delegate.h>
#include <Poco/DirectoryIterator.h>
#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Path.h>
#include <Poco/StreamCopier.h>
#include <Poco/Zip/ZipArchive.h>
#include <Poco/Zip/ZipStream.h>

#include "ArchivePaths.h"
#include "FileModes.h"
#include "FileStreams.h"
#include "GuardedDecompress.h"
#include "vci/PlatformProfile.h"

namespace vci {

namespace {

const char* const CANNOT_OPEN = "Couldn't open a stream to: ";
const char* const NOT_AN_ARCHIVE = "Not a zip archive: ";
const char* const COMMON_FOLDER = "common";
const char* const EXTRACTABLE_NAME = ".+\\.zip";
// An archive without entries is exactly its end record.
const char END_RECORD_SIGNATURE[] = {'P', 'K', '\x05', '\x06'};
const std::size_t COPY_BUFFER_SIZE = 8192;

// Listing order differs between file systems; a fixed order makes the result of
// overlapping archives the same everywhere.
std::vector<std::string> sortedNames(const std::string& folder) {
    std::vector<std::string> names;
    for (Poco::DirectoryIterator entry(folder), end; entry != end; ++entry) {
        names.push_back(entry.name());
    }
    std::sort(names.begin(), names.end());
    return names;
}

void openArchive(std::ifstream& in, const std::string& archivePath) {
    FileStreams::openForReading(in, archivePath, std::ios::binary);
    if (!in.good()) {
        throw std::runtime_error(CANNOT_OPEN + archivePath);
    }
}

bool startsWithEndRecord(const std::string& archivePath) {
    std::ifstream in;
    FileStreams::openForReading(in, archivePath, std::ios::binary);
    char signature[sizeof END_RECORD_SIGNATURE] = {};
    in.read(signature, sizeof signature);
    return in.gcount() == static_cast<std::streamsize>(sizeof signature) &&
           std::equal(signature, signature + sizeof signature, END_RECORD_SIGNATURE);
}

}  // namespace

Extractor::~Extractor() = default;

// Common archives first, so that a file the platform's archives also carry
// ends up in its platform form.
void Extractor::extractAllArchives(const std::string& sourceRoot, const std::string& destination) {
    const std::vector<std::string> names = sortedNames(sourceRoot);
    for (const char* wanted : {COMMON_FOLDER, platform::PLATFORM_TAG}) {
        if (std::find(names.begin(), names.end(), wanted) != names.end()) {
            processFiles(sourceRoot + platform::PATH_SEPARATOR + wanted, destination);
        }
    }
}

bool Extractor::unzipFile(const std::string& archivePath, const std::string& destination) const {
    if (!isExtractableFile(archivePath)) {
        return false;
    }
    std::ifstream in;
    openArchive(in, archivePath);
    try {
        GuardedDecompress decompress(in, destination);
        decompress.EError += Poco::delegate(&Extractor::onDecompressError);
        const Poco::Zip::ZipArchive archive = decompress.decompressAllFiles();
        decompress.EError -= Poco::delegate(&Extractor::onDecompressError);
        // Anything that is not a zip archive (an error page saved under the
        // archive's name, say) yields no entries at all; that is no success.
        if (archive.headerBegin() == archive.headerEnd() && !startsWithEndRecord(archivePath)) {
            throw std::runtime_error(NOT_AN_ARCHIVE + archivePath);
        }
        FileModes::restore(archive, decompress.mapping(), destination);
    } catch (const Poco::Exception& error) {
        // what() of the zip library's own exceptions is only their class name.
        throw std::runtime_error(error.displayText());
    }
    in.close();
    return true;
}

bool Extractor::extractFileFromArchive(const std::string& entryName, const std::string& archivePath,
                                       const std::string& destination) const {
    if (!isExtractableFile(archivePath)) {
        return false;
    }
    std::ifstream in;
    openArchive(in, archivePath);
    const Poco::Zip::ZipArchive archive(in);
    const auto header = archive.findHeader(entryName);
    if (header == archive.headerEnd()) {
        return false;
    }
    in.clear();
    Poco::Zip::ZipInputStream entry(in, header->second);

    const std::string target = ArchivePaths::checkedTarget(destination, entryName);
    const std::string::size_type lastSeparator = target.rfind(platform::PATH_SEPARATOR);
    if (lastSeparator != std::string::npos && lastSeparator > 0) {
        Poco::File(target.substr(0, lastSeparator)).createDirectories();
    }

    std::ofstream out;
    FileStreams::openForWriting(out, target, std::ios::binary | std::ios::trunc);
    if (!out.is_open()) {
        return false;
    }
    Poco::StreamCopier::copyStream(entry, out, COPY_BUFFER_SIZE);
    out.close();
    // The result says whether the entry is on disk; a short write is not.
    return !out.fail();
}

bool Extractor::isExtractableFile(const std::string& name) const {
    static const std::regex extractable(EXTRACTABLE_NAME, std::regex::ECMAScript);
    return std::regex_match(name, extractable);
}

void Extractor::processFiles(const std::string& folder, const std::string& destination) {
    for (const std::string& name : sortedNames(folder)) {
        const std::string path = folder + platform::PATH_SEPARATOR + name;
        if (Poco::File(path).isDirectory()) {
            processFiles(path, destination);
        } else if (isExtractableFile(name)) {
            unzipFile(path, destination);
        }
    }
}

void Extractor::onDecompressError(const void*,
                                  std::pair<const Poco::Zip::ZipLocalFileHeader, const std::string>& info) {
    throw std::runtime_error(info.second);
}

}  // namespace vci
