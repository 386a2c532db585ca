#include "ReleaseFolder.h"

#include <algorithm>
#include <array>
#include <regex>

#include <Poco/DirectoryIterator.h>
#include <Poco/File.h>
#include <Poco/Path.h>

namespace vci {

namespace {

using VersionNumbers = std::array<unsigned long, 4>;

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
    static const std::regex pattern(R"(\d{1,9}(\.\d{1,9}){3})");
    return std::regex_match(name, pattern);
}

bool ReleaseFolder::isPlainFileName(const std::string& name) {
    static const std::regex pattern(R"([A-Za-z0-9_-][A-Za-z0-9._-]*)");
    return std::regex_match(name, pattern);
}

bool ReleaseFolder::isRegularFile(const std::string& path) const {
    Poco::File file(path);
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
    std::sort(versions.begin(), versions.end(), [](const std::string& a, const std::string& b) {
        return numbersOf(a) > numbersOf(b);
    });
    return versions;
}

std::optional<ReleaseFolder::Release> ReleaseFolder::findNewest(const std::string& platform) const {
    if (!isPlainFileName(platform)) {
        return std::nullopt;
    }
    const std::string platformPackage = platform + ARCHIVE_SUFFIX;
    for (const auto& version : listVersions()) {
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
        return release;
    }
    return std::nullopt;
}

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
