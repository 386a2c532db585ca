#include "archive/GuardedDecompress.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <exception>
#include <functional>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

#include <Poco/Exception.h>
#include <Poco/Zip/ZipCommon.h>
#include <Poco/Zip/ZipException.h>

#include "archive/ArchivePaths.h"
#include "archive/EntryCopy.h"
#include "archive/FileModes.h"
#include "files/OutputFile.h"
#include "archive/TargetFolder.h"
#include "vci/PlatformProfile.h"
#include "vci/constants/LogTexts.h"

namespace vci {

namespace {

const char* const ILLEGAL_NAME = "Illegal entry name ";
const char* const ILLEGAL_FOLDER_NAME = "Illegal entry name";
// Below this many entries a second thread costs more than it saves.
const std::size_t PARALLEL_ENTRIES = 32;
const unsigned MOST_THREADS = 2;

bool isFolderEntry(const std::string& name, const ZipEntry& entry) {
    return entry.uncompressedSize == 0 && !name.empty() && name.back() == '/';
}

// Case folded: on file systems that ignore case, two such names are one file.
std::size_t pathKey(const std::string& relative) {
    std::string folded = relative;
    for (char& c : folded) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return std::hash<std::string>()(folded);
}

}  // namespace

GuardedDecompress::GuardedDecompress(const ArchiveFile& archive, const ZipDirectory& directory,
                                     const std::string& destination)
    : archive(archive), directory(directory), destination(destination), aliased(directory.size()) {}

void GuardedDecompress::decompressAllFiles() {
    TargetFolder folder(destination);
    const NameScan names = scanNames();
    aliased = names.aliased;
    const unsigned cores = std::thread::hardware_concurrency();
    const unsigned threads = std::min(cores, MOST_THREADS);
    if (threads < 2 || directory.size() < PARALLEL_ENTRIES) {
        unpackRange(0, directory.size(), folder);
        return;
    }
    // Entries run in parallel only up to the first one that is refused, so
    // that, as in order, everything before it is written and nothing after.
    const std::size_t accepted = std::min(names.accepted, names.aliased);
    if (accepted >= PARALLEL_ENTRIES && entriesAreIndependent(accepted)) {
        unpackInParallel(accepted, threads, folder);
        unpackRange(accepted, directory.size(), folder);
    } else {
        unpackRange(0, directory.size(), folder);
    }
}

GuardedDecompress::NameScan GuardedDecompress::scanNames() const {
    NameScan scan{directory.size(), directory.size()};
    const auto relativeOf = [this](std::size_t index) { return ArchivePaths::relativeTarget(directory.name(index)); };
    // By the hash of their keys first, so that only entries of one hash are compared.
    std::vector<std::pair<std::size_t, std::size_t>> hashed;
    for (std::size_t index = 0; index < directory.size(); ++index) {
        const std::string name = directory.name(index);
        std::string relative;
        try {
            relative = ArchivePaths::relativeTarget(name);
        } catch (const std::runtime_error&) {
            scan.accepted = index;
            break;
        }
        if (!Poco::Zip::ZipCommon::isValidPath(name)) {
            scan.accepted = index;
            break;
        }
        hashed.emplace_back(std::hash<std::string>()(ArchivePaths::fileKey(relative)), index);
    }
    std::sort(hashed.begin(), hashed.end());
    for (std::size_t first = 0; first < hashed.size();) {
        std::size_t end = first + 1;
        while (end < hashed.size() && hashed[end].first == hashed[first].first) ++end;
        std::vector<std::pair<std::string, std::size_t>> keyed;
        for (std::size_t at = first; end - first > 1 && at < end; ++at) {
            keyed.emplace_back(ArchivePaths::fileKey(relativeOf(hashed[at].second)), hashed[at].second);
        }
        // By key, then by place in the archive: the earliest entry of a file
        // spells it as the ones after it may, and the first to spell it
        // otherwise would overwrite it.
        std::sort(keyed.begin(), keyed.end());
        for (std::size_t start = 0; start < keyed.size();) {
            std::size_t stop = start + 1;
            while (stop < keyed.size() && keyed[stop].first == keyed[start].first) ++stop;
            const std::string spelling = relativeOf(keyed[start].second);
            for (std::size_t at = start + 1; at < stop; ++at) {
                if (relativeOf(keyed[at].second) != spelling) {
                    scan.aliased = std::min(scan.aliased, keyed[at].second);
                    break;
                }
            }
            start = stop;
        }
        first = end;
    }
    return scan;
}

// Entries that write the same file, or a file where another entry needs a
// folder, must keep their order: which one wins, or which one fails, depends on it.
bool GuardedDecompress::entriesAreIndependent(std::size_t count) const {
    // The files' keys in a sorted vector: at a hundred thousand entries a hash
    // set of them would cost more than the directory itself. Folders are few.
    std::vector<std::size_t> files;
    std::unordered_set<std::size_t> folders;
    files.reserve(count);
    for (std::size_t index = 0; index < count; ++index) {
        const std::string name = directory.name(index);
        const std::string relative = ArchivePaths::relativeTarget(name);
        if (isFolderEntry(name, directory.entry(index))) {
            folders.insert(pathKey(relative));
        } else {
            files.push_back(pathKey(relative));
        }
        for (std::string::size_type end = relative.find(platform::PATH_SEPARATOR[0]); end != std::string::npos;
             end = relative.find(platform::PATH_SEPARATOR[0], end + 1)) {
            folders.insert(pathKey(relative.substr(0, end)));
        }
    }
    std::sort(files.begin(), files.end());
    if (std::adjacent_find(files.begin(), files.end()) != files.end()) return false;
    for (std::size_t key : folders) {
        if (std::binary_search(files.begin(), files.end(), key)) return false;
    }
    return true;
}

void GuardedDecompress::unpackRange(std::size_t from, std::size_t to, TargetFolder& folder) {
    if (from >= to) return;
    EntryCopy copier(archive, directory);
    for (std::size_t index = from; index < to; ++index) {
        unpackEntry(index, folder, copier, false);
    }
}

void GuardedDecompress::unpackInParallel(std::size_t count, unsigned threads, TargetFolder& folder) {
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> firstFailed{std::numeric_limits<std::size_t>::max()};
    std::mutex failureLock;
    std::exception_ptr failure;

    auto work = [&] {
        try {
            EntryCopy copier(archive, directory);
            while (true) {
                const std::size_t index = next.fetch_add(1);
                if (index >= count || index > firstFailed.load()) return;
                try {
                    unpackEntry(index, folder, copier, true);
                } catch (...) {
                    std::lock_guard<std::mutex> guard(failureLock);
                    if (index < firstFailed.load()) {
                        firstFailed.store(index);
                        failure = std::current_exception();
                    }
                    return;
                }
            }
        } catch (...) {
            // The copier's own buffers could not be had.
            std::lock_guard<std::mutex> guard(failureLock);
            if (!failure) {
                firstFailed.store(0);
                failure = std::current_exception();
            }
        }
    };
    std::vector<std::thread> helpers;
    for (unsigned i = 1; i < threads; ++i) {
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error&) {
            break;  // one thread does all of it then
        }
    }
    work();
    for (std::thread& helper : helpers) helper.join();
    if (failure) std::rethrow_exception(failure);
}

void GuardedDecompress::unpackEntry(std::size_t index, TargetFolder& folder, EntryCopy& copier,
                                    bool nameChecked) const {
    const std::string name = directory.name(index);
    const ZipEntry& entry = directory.entry(index);
    try {
        const std::string relative = ArchivePaths::relativeTarget(name);
        if (index == aliased) throw std::runtime_error(SAME_FILE_ENTRY + name);
        const bool isFolder = isFolderEntry(name, entry);
        if (!nameChecked && !Poco::Zip::ZipCommon::isValidPath(name)) {
            // A link on the way is reported first, as it always was.
            ArchivePaths::checkedTarget(destination, name);
            if (isFolder) throw Poco::Zip::ZipException(ILLEGAL_FOLDER_NAME, name);
            throw Poco::Zip::ZipException(ILLEGAL_NAME + name);
        }
        if (isFolder) {
            folder.makeFolders(relative, name);
            return;
        }
        const std::string target = folder.pathOf(relative);
        copier.open(index, target);
        const std::string::size_type lastSeparator = relative.rfind(platform::PATH_SEPARATOR[0]);
        if (lastSeparator != std::string::npos) folder.makeFolders(relative.substr(0, lastSeparator), name);

        const std::unique_ptr<OutputFile> out = folder.createFile(relative, name);
        const EntryCopy::Copied copied = copier.copy(name, entry.uncompressedSize, *out);
        if (!copied.complete || copied.crc != entry.crc) {
            out->discard();
            throw std::runtime_error(CRC_MISMATCH + target);
        }
        // A size the local header left out is covered by the CRC, and both
        // records were compared when the entry was opened.
        if (copied.written != entry.uncompressedSize) {
            out->discard();
            throw std::runtime_error(SIZE_MISMATCH + target);
        }
        try {
            FileModes::apply(*out, entry.externalAttributes);
            out->close();
        } catch (...) {
            out->discard();
            throw;
        }
    } catch (const Poco::Exception& error) {
        // what() of the zip library's own exceptions is only their class name.
        throw std::runtime_error(error.displayText());
    }
}

}  // namespace vci
