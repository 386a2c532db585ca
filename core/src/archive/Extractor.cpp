#include "vci/Extractor.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <regex>
#include <stdexcept>
#include <vector>

#include <Poco/DirectoryIterator.h>
#include <Poco/Exception.h>
#include <Poco/File.h>

#include "archive/ArchiveFile.h"
#include "archive/ArchivePaths.h"
#include "files/DiskSpace.h"
#include "archive/EntryCopy.h"
#include "archive/GuardedDecompress.h"
#include "files/OutputFile.h"
#include "archive/TargetFolder.h"
#include "archive/ZipDirectory.h"
#include "vci/PlatformProfile.h"

namespace vci {

namespace {

const char* const NOT_AN_ARCHIVE = "Not a zip archive: ";
const char* const COMMON_FOLDER = "common";
const char* const ARCHIVES_UNDER = "the archives under ";
const char* const ENTRY_OF = " of ";
const char* const EXTRACTABLE_NAME = ".+\\.zip";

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

std::uint64_t saturatingSum(std::uint64_t a, std::uint64_t b) {
    const std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
    return a > most - b ? most : a + b;
}

// The folder of an entry's file, made the way the zip library makes it, for
// a single entry where no folder is visited twice.
void makeParentFolders(const std::string& target) {
    const std::string::size_type lastSeparator = target.rfind(platform::PATH_SEPARATOR);
    if (lastSeparator != std::string::npos && lastSeparator > 0) {
        Poco::File(target.substr(0, lastSeparator)).createDirectories();
    }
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
        if (std::find(names.begin(), names.end(), wanted) != names.end()) {
            collectArchives(sourceRoot + platform::PATH_SEPARATOR + wanted, archives);
        }
    }
    std::uint64_t bytes = 0;
    std::uint64_t files = 0;
    for (const std::string& archivePath : archives) {
        const ArchiveFile archive(archivePath);
        const ZipDirectory directory(archive);
        bytes = saturatingSum(bytes, directory.recordedBytes());
        files += directory.recordedFiles();
    }
    DiskSpace::require(destination, bytes, files, ARCHIVES_UNDER + sourceRoot);
    for (const std::string& archivePath : archives) {
        unzipFile(archivePath, destination);
    }
}

bool Extractor::unzipFile(const std::string& archivePath, const std::string& destination) const {
    if (!isExtractableFile(archivePath)) {
        return false;
    }
    const ArchiveFile archive(archivePath);
    const ZipDirectory directory(archive);
    DiskSpace::require(destination, directory.recordedBytes(), directory.recordedFiles(), archivePath);
    try {
        Poco::File(destination).createDirectories();
    } catch (const Poco::Exception& error) {
        throw std::runtime_error(error.displayText());
    }
    // Anything that is not a zip archive (an error page saved under the
    // archive's name, say) yields no entries at all; that is no success.
    if (!directory.isArchive()) {
        throw std::runtime_error(NOT_AN_ARCHIVE + archivePath);
    }
    GuardedDecompress(archive, directory, destination).decompressAllFiles();
    return true;
}

bool Extractor::extractFileFromArchive(const std::string& entryName, const std::string& archivePath,
                                       const std::string& destination) const {
    if (!isExtractableFile(archivePath)) {
        return false;
    }
    const ArchiveFile archive(archivePath);
    const ZipDirectory directory(archive);
    const std::size_t index = directory.find(entryName);
    if (index == directory.size()) {
        return false;
    }
    const std::uint64_t recordedSize = directory.entry(index).uncompressedSize;
    DiskSpace::require(destination, recordedSize, 1, entryName + ENTRY_OF + archivePath);

    // Refuses links on the way before any folder is made through them.
    const std::string target = ArchivePaths::checkedTarget(destination, entryName);
    try {
        makeParentFolders(target);
    } catch (const Poco::Exception& error) {
        throw std::runtime_error(error.displayText());
    }
    const std::string relative = ArchivePaths::relativeTarget(entryName);
    TargetFolder folder(destination);
    EntryCopy copier(archive, directory);
    copier.open(index, target);

    std::unique_ptr<OutputFile> out;
    try {
        out = folder.createFile(relative, entryName);
    } catch (const OutputFile::Error& error) {
        if (error.diskFull()) {
            throw;
        }
        return false;
    }
    copier.copy(entryName, recordedSize, *out);
    out->close();
    return true;
}

bool Extractor::isExtractableFile(const std::string& name) const {
    static const std::regex extractable(EXTRACTABLE_NAME, std::regex::ECMAScript);
    return std::regex_match(name, extractable);
}

void Extractor::collectArchives(const std::string& folder, std::vector<std::string>& archives) const {
    for (const std::string& name : sortedNames(folder)) {
        const std::string path = folder + platform::PATH_SEPARATOR + name;
        if (Poco::File(path).isDirectory()) {
            collectArchives(path, archives);
        } else if (isExtractableFile(name)) {
            archives.push_back(path);
        }
    }
}

}  // namespace vci
