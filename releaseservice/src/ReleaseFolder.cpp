/*
 * Finds the newest usable release for a platform by looking through version folders on disk, and
 * resolves file names to paths inside them. scanNewest() walks the versions from the highest down
 * and notes the change time of each folder it consults; findNewest() keeps the answer with those
 * times and reuses it until one of them differs. Both the scan and the serving of files go through
 * resolveFile(), so a release offers only files that could be resolved when it was scanned. The
 * kept answers are shared between threads and guarded by keptMutex.
 */
#include "ReleaseFolder.h"

#include <algorithm>
#include <array>
#include <regex>

#include <Poco/DirectoryIterator.h>
#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Timespan.h>
#include <Poco/Path.h>

namespace vci {

namespace {

using VersionNumbers = std::array<unsigned long, 4>;

// A folder's time of change is as coarse as the kernel's clock tick (or the
// second): a change within the same tick as the scan would leave it as it was.
// An answer is kept only once its folders have been still for longer than that.
const Poco::Timestamp::TimeDiff SETTLE_TIME = 2 * Poco::Timespan::SECONDS;

Poco::Timestamp changeTimeOf(const std::string& folder) {
    try {
        return Poco::File(folder).getLastModified();
    } catch (const Poco::Exception&) {
        // Zero stands for a folder that could not be examined. settled() refuses to keep an answer
        // with such a time, and a kept folder that vanishes later compares as changed.
        return Poco::Timestamp(0);
    }
}

VersionNumbers numbersOf(const std::string& version) {
    VersionNumbers numbers{};
    std::size_t start = 0;
    for (auto& number : numbers) {
        const std::size_t end = version.find('.', start);
        number = std::stoul(version.substr(start, end - start));
        start = end + 1;
    }
    return numbers;
}

}  // namespace

ReleaseFolder::ReleaseFolder(std::string root) : root(std::move(root)) {}

bool ReleaseFolder::isVersionName(const std::string& name) {
    // Nine digits at most per number, so that numbersOf() stays within an unsigned long even where
    // that has 32 bits.
    static const std::regex pattern(R"(\d{1,9}(\.\d{1,9}){3})");
    return std::regex_match(name, pattern);
}

bool ReleaseFolder::isPlainFileName(const std::string& name) {
    // With no separators in the set and no dot in first place, a name cannot be "..", a hidden
    // file or a path into another folder.
    static const std::regex pattern(R"([A-Za-z0-9_-][A-Za-z0-9._-]*)");
    return std::regex_match(name, pattern);
}

bool ReleaseFolder::isRegularFile(const std::string& path) const {
    Poco::File file(path);
    // exists() comes first because the other queries throw for a missing path. Links are refused
    // whatever they point to, as they could lead out of the release folder.
    return file.exists() && !file.isLink() && file.isFile();
}

bool ReleaseFolder::isRealFolder(const std::string& path) const {
    Poco::File file(path);
    return file.exists() && !file.isLink() && file.isDirectory();
}

std::vector<std::string> ReleaseFolder::listVersions() const {
    std::vector<std::string> versions;
    for (Poco::DirectoryIterator it(root), end; it != end; ++it) {
        if (isVersionName(it.name()) && isRealFolder(it.path().toString())) {
            versions.push_back(it.name());
        }
    }
    // Highest version first: scanNewest() relies on this when it returns the first release that
    // fits.
    std::sort(versions.begin(), versions.end(), [](const std::string& a, const std::string& b) {
        return numbersOf(a) > numbersOf(b);
    });
    return versions;
}

std::optional<ReleaseFolder::Release> ReleaseFolder::findNewest(const std::string& platform) const {
    // Also keeps names that could never match a package out of the map of kept answers.
    if (!isPlainFileName(platform)) {
        return std::nullopt;
    }
    {
        std::lock_guard<std::mutex> lock(keptMutex);
        const auto found = kept.find(platform);
        // A kept answer may itself be "none", which is why the entry is looked for rather than its
        // release.
        if (found != kept.end() && unchanged(found->second.folders)) return found->second.release;
    }
    // The scan runs without the lock, so a slow one does not hold up other platforms. Two threads
    // may scan for the same platform at once; the later one to finish replaces the entry.
    Folders lookedInto;
    auto release = scanNewest(platform, lookedInto);
    if (settled(lookedInto)) {
        std::lock_guard<std::mutex> lock(keptMutex);
        kept[platform] = Kept{std::move(lookedInto), release};
    }
    return release;
}

bool ReleaseFolder::unchanged(const Folders& folders) {
    for (const auto& [folder, changed] : folders) {
        // Tests for a different time, not a later one, so a folder whose time moved backwards
        // counts as changed too.
        if (changeTimeOf(folder) != changed) return false;
    }
    return true;
}

bool ReleaseFolder::settled(const Folders& folders) {
    const Poco::Timestamp now;
    for (const auto& [folder, changed] : folders) {
        // A folder changed 1.5 seconds ago blocks keeping, one changed 3 seconds ago does not. A
        // time in the future gives a negative difference and blocks it as well.
        if (changed == Poco::Timestamp(0) || now - changed < SETTLE_TIME) return false;
    }
    return true;
}

std::optional<ReleaseFolder::Release> ReleaseFolder::scanNewest(const std::string& platform,
                                                                Folders& lookedInto) const {
    // Taken before the listing, so that a change during the scan shows as one.
    lookedInto.emplace_back(root, changeTimeOf(root));
    const std::string platformPackage = platform + ARCHIVE_SUFFIX;
    for (const auto& version : listVersions()) {
        const std::string folder = Poco::Path(root).append(version).toString();
        lookedInto.emplace_back(folder, changeTimeOf(folder));
        if (!resolveFile(version, INSTALLER_ARCHIVE) || !resolveFile(version, platformPackage)) {
            continue;
        }
        Release release{version, INSTALLER_ARCHIVE, {}};
        // The platform's own package goes last, so that its files win over common
        // ones of the same name when both are unpacked into one folder.
        if (resolveFile(version, COMMON_PACKAGE)) {
            release.packages.push_back(COMMON_PACKAGE);
        }
        release.packages.push_back(platformPackage);
        release.deltas = listDeltas(version, platform);
        if (resolveFile(version, STATEMENT)) release.statement = STATEMENT;
        return release;
    }
    return std::nullopt;
}

std::vector<ReleaseFolder::Delta> ReleaseFolder::listDeltas(const std::string& version,
                                                            const std::string& platform) const {
    // Each delta has one common package, whatever the platforms: it names the
    // earlier versions to look for.
    const std::string prefix = DELTA_PREFIX;
    const std::string commonSuffix = std::string("-") + COMMON_PACKAGE;
    std::vector<Delta> deltas;
    for (Poco::DirectoryIterator it(Poco::Path(root).append(version)), end; it != end; ++it) {
        const std::string& name = it.name();
        if (name.size() <= prefix.size() + commonSuffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
            name.compare(name.size() - commonSuffix.size(), commonSuffix.size(), commonSuffix) != 0) {
            continue;
        }
        const std::string from = name.substr(prefix.size(), name.size() - prefix.size() - commonSuffix.size());
        // The sort below hands this text to numbersOf(), which needs four numbers.
        if (!isVersionName(from)) {
            continue;
        }
        const std::string platformPrefix = prefix + from + "-" + platform;
        Delta delta{from, platformPrefix + DELTA_MANIFEST_SUFFIX, name, platformPrefix + ARCHIVE_SUFFIX};
        // A delta is offered only when all three of its files are there; an incomplete one is left
        // out without affecting the release.
        if (resolveFile(version, delta.manifest) && resolveFile(version, delta.commonPackage) &&
            resolveFile(version, delta.platformPackage)) {
            deltas.push_back(std::move(delta));
        }
    }
    std::sort(deltas.begin(), deltas.end(),
              [](const Delta& a, const Delta& b) { return numbersOf(a.from) > numbersOf(b.from); });
    return deltas;
}

// Checks the names before any path is built from them, then the folder and the file on disk. The
// path describes the moment of the call, so a caller must still expect opening it to fail.
std::optional<std::string> ReleaseFolder::resolveFile(const std::string& version, const std::string& fileName) const {
    if (!isVersionName(version) || !isPlainFileName(fileName)) {
        return std::nullopt;
    }
    const std::string folder = Poco::Path(root).append(version).toString();
    if (!isRealFolder(folder)) {
        return std::nullopt;
    }
    const std::string file = Poco::Path(folder).append(fileName).toString();
    if (!isRegularFile(file)) {
        return std::nullopt;
    }
    return file;
}

}  // namespace vci
