/*
 * Unpacks zip archives into a folder, either a whole source tree of them or a single entry of one.
 * The tree run gathers the archives in a fixed order, adds up their recorded sizes, asks for the
 * disk space once and then passes them one by one to the single-archive step. That step reads the
 * recorded sizes first and hands them to the decompressor, so the archive is read twice through
 * the same stream. Failures of the zip library met while unpacking whole archives leave as
 * std::runtime_error with the library's full text.
 */
#include "vci/Extractor.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <limits>
#include <memory>
#include <regex>
#include <stdexcept>
#include <vector>

#include <Poco/Delegate.h>
#include <Poco/DirectoryIterator.h>
#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Path.h>
#include <Poco/Zip/ZipArchive.h>
#include <Poco/Zip/ZipStream.h>

#include "ArchivePaths.h"
#include "DiskSpace.h"
#include "EntryCopy.h"
#include "FileModes.h"
#include "FileStreams.h"
#include "GuardedDecompress.h"
#include "OutputFile.h"
#include "vci/PlatformProfile.h"

namespace vci {

namespace {

const char* const CANNOT_OPEN = "Couldn't open a stream to: ";
const char* const NOT_AN_ARCHIVE = "Not a zip archive: ";
const char* const COMMON_FOLDER = "common";
const char* const ARCHIVES_UNDER = "the archives under ";
const char* const ENTRY_OF = " of ";
const char* const EXTRACTABLE_NAME = ".+\\.zip";
// An archive without entries is exactly its end record.
const char END_RECORD_SIGNATURE[] = {'P', 'K', '\x05', '\x06'};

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

GuardedDecompress::RecordedSizes recordedSizes(const Poco::Zip::ZipArchive& archive) {
    GuardedDecompress::RecordedSizes sizes;
    // The sizes come from the archive's central directory, keyed by entry name, and not from the
    // local headers in front of the data.
    for (auto info = archive.fileInfoBegin(); info != archive.fileInfoEnd(); ++info) {
        sizes.emplace(info->first, info->second.getUncompressedSize());
    }
    return sizes;
}

// Saturates, so that sizes a hostile archive makes up cannot wrap around to a
// total that fits.
std::uint64_t totalOf(const GuardedDecompress::RecordedSizes& sizes, std::uint64_t total = 0) {
    for (const auto& entry : sizes) {
        const std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
        // Comparing with the room left avoids the overflow itself: with total at most - 5, an
        // entry of 10 is greater than 5 and the result stays at most. An entry of exactly 5 still
        // adds up normally.
        total = entry.second > most - total ? most : total + entry.second;
    }
    return total;
}

GuardedDecompress::RecordedSizes readRecordedSizes(std::ifstream& in) {
    try {
        return recordedSizes(Poco::Zip::ZipArchive(in));
    } catch (const Poco::Exception& error) {
        throw std::runtime_error(error.displayText());
    }
}

bool startsWithEndRecord(const std::string& archivePath) {
    std::ifstream in;
    FileStreams::openForReading(in, archivePath, std::ios::binary);
    char signature[sizeof END_RECORD_SIGNATURE] = {};
    in.read(signature, sizeof signature);
    // A file shorter than four bytes, an empty one included, fails the count and so does not pass
    // for an empty archive.
    return in.gcount() == static_cast<std::streamsize>(sizeof signature) &&
           std::equal(signature, signature + sizeof signature, END_RECORD_SIGNATURE);
}

}  // namespace

Extractor::~Extractor() = default;

// Common archives first, so that a file the platform's archives also carry
// ends up in its platform form. The room for every archive is asked for before the first is unpacked: running
// out half way leaves an installation with only some of its files.
void Extractor::extractAllArchives(const std::string& sourceRoot, const std::string& destination) {
    const std::vector<std::string> names = sortedNames(sourceRoot);
    std::vector<std::string> archives;
    for (const char* wanted : {COMMON_FOLDER, platform::PLATFORM_TAG}) {
        // A missing folder is passed over. With neither there, the space request is for zero bytes
        // and files, and the call ends without unpacking anything or failing.
        if (std::find(names.begin(), names.end(), wanted) != names.end()) {
            collectArchives(sourceRoot + platform::PATH_SEPARATOR + wanted, archives);
        }
    }
    std::uint64_t bytes = 0;
    std::uint64_t files = 0;
    for (const std::string& archivePath : archives) {
        std::ifstream in;
        openArchive(in, archivePath);
        const GuardedDecompress::RecordedSizes sizes = readRecordedSizes(in);
        // The running total goes in as the starting value, so the sum saturates across archives
        // too, not just within one.
        bytes = totalOf(sizes, bytes);
        files += sizes.size();
    }
    DiskSpace::require(destination, bytes, files, ARCHIVES_UNDER + sourceRoot);
    for (const std::string& archivePath : archives) {
        // The result can be ignored: collectArchives took these paths by the same name test that
        // would make unzipFile answer false. Real failures throw and stop the loop, leaving later
        // archives untouched.
        unzipFile(archivePath, destination);
    }
}

// Answers false just for a name that isn't an archive's, before opening anything; whatever goes
// wrong after that is thrown.
bool Extractor::unzipFile(const std::string& archivePath, const std::string& destination) const {
    if (!isExtractableFile(archivePath)) {
        return false;
    }
    std::ifstream in;
    openArchive(in, archivePath);
    try {
        GuardedDecompress::RecordedSizes sizes = recordedSizes(Poco::Zip::ZipArchive(in));
        DiskSpace::require(destination, totalOf(sizes), sizes.size(), archivePath);
        // Reading the directory leaves the stream near its end, possibly in a failed state. The
        // state is cleared first because seekg does nothing on a failed stream, and the
        // decompressor has to start from the first byte.
        in.clear();
        in.seekg(0);
        GuardedDecompress decompress(in, destination, std::move(sizes));
        // The handler throws, so an entry reported as bad ends the unpacking here instead of being
        // passed over while the rest goes on.
        decompress.EError += Poco::delegate(&Extractor::onDecompressError);
        const Poco::Zip::ZipArchive archive = decompress.decompressAllFiles();
        decompress.EError -= Poco::delegate(&Extractor::onDecompressError);
        // Anything that is not a zip archive (an error page saved under the
        // archive's name, say) yields no entries at all; that is no success.
        if (archive.headerBegin() == archive.headerEnd() && !startsWithEndRecord(archivePath)) {
            throw std::runtime_error(NOT_AN_ARCHIVE + archivePath);
        }
        // Comes after the unpacking because it works on the files now on disk, and the mapping
        // from entries to files is filled as they are written.
        FileModes::restore(archive, decompress.mapping(), destination);
    } catch (const Poco::Exception& error) {
        // what() of the zip library's own exceptions is only their class name.
        throw std::runtime_error(error.displayText());
    }
    in.close();
    return true;
}

// False has three causes: the archive's name does not end as required, the entry is not in it, or
// the target file could not be opened for a reason other than a full disk. A failure once copying
// has begun is thrown, and EntryCopy discards the partial file.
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
    const auto info = std::find_if(archive.fileInfoBegin(), archive.fileInfoEnd(),
                                   [&](const auto& candidate) { return candidate.first == entryName; });
    // The central directory's size is preferred because the local header of an archive written as
    // a stream may hold zero, with the real size following the data. A zero limit would make
    // EntryCopy refuse the first byte.
    const std::uint64_t recordedSize = info != archive.fileInfoEnd() ? info->second.getUncompressedSize()
                                                                     : header->second.getUncompressedSize();
    DiskSpace::require(destination, recordedSize, 1, entryName + ENTRY_OF + archivePath);
    // No seek is needed here, as the zip stream moves to the entry's data itself, but it can do so
    // only on a stream that is not in a failed state.
    in.clear();
    Poco::Zip::ZipInputStream entry(in, header->second);

    const std::string target = ArchivePaths::checkedTarget(destination, entryName);
    const std::string::size_type lastSeparator = target.rfind(platform::PATH_SEPARATOR);
    // An entry in a subfolder needs its parents made first. A separator at position 0, as in
    // "/a.txt", leaves an empty parent path, so nothing is created.
    if (lastSeparator != std::string::npos && lastSeparator > 0) {
        Poco::File(target.substr(0, lastSeparator)).createDirectories();
    }

    // Held by pointer so that the try block covers opening alone; errors from the copy below are
    // not turned into false.
    std::unique_ptr<OutputFile> out;
    try {
        out = std::make_unique<OutputFile>(target);
    } catch (const OutputFile::Error& error) {
        if (error.diskFull()) {
            throw;
        }
        return false;
    }
    EntryCopy::copy(entry, entryName, recordedSize, *out);
    return true;
}

// The whole name must match, in lower case and with something before the ending: "a.zip" passes,
// while ".zip", "a.ZIP" and "a.zip.minisig" do not.
bool Extractor::isExtractableFile(const std::string& name) const {
    static const std::regex extractable(EXTRACTABLE_NAME, std::regex::ECMAScript);
    return std::regex_match(name, extractable);
}

void Extractor::collectArchives(const std::string& folder, std::vector<std::string>& archives) const {
    for (const std::string& name : sortedNames(folder)) {
        const std::string path = folder + platform::PATH_SEPARATOR + name;
        // The folder test comes first, so a folder called "x.zip" is searched and not taken for an
        // archive. Subfolders are walked where their name sorts, which keeps the order the same on
        // each file system.
        if (Poco::File(path).isDirectory()) {
            collectArchives(path, archives);
        } else if (isExtractableFile(name)) {
            archives.push_back(path);
        }
    }
}

void Extractor::onDecompressError(const void*,
                                  std::pair<const Poco::Zip::ZipLocalFileHeader, const std::string>& info) {
    // This type is no Poco::Exception, so it passes the catch in unzipFile unchanged, with the
    // message the event carried.
    throw std::runtime_error(info.second);
}

}  // namespace vci
