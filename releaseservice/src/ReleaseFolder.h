#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <Poco/Timestamp.h>

namespace vci {

// A folder of releases, one sub-folder per installer version ("1.8.0.0"), each
// holding the installer archive, the connector package archives of one or more
// platforms ("<platform>.zip", "common.zip") and whatever else belongs beside them
// (signatures, notes). The newest release is the sub-folder with the highest
// version, compared number by number.
class ReleaseFolder {
public:
    static constexpr const char* INSTALLER_ARCHIVE = "vespraconnectorinstaller.zip";
    static constexpr const char* COMMON_PACKAGE = "common.zip";
    static constexpr const char* ARCHIVE_SUFFIX = ".zip";
    // The signed statement of what the release holds; its signature lies beside it
    // and is served like any other file.
    static constexpr const char* STATEMENT = "release-statement.json";

    // The files that bring an installed earlier connector version up to a release
    // without its full packages: "delta-<from>-<platform>-manifest.json",
    // "delta-<from>-common.zip" and "delta-<from>-<platform>.zip".
    static constexpr const char* DELTA_PREFIX = "delta-";
    static constexpr const char* DELTA_MANIFEST_SUFFIX = "-manifest.json";

    struct Delta {
        std::string from;  // the earlier connector version
        std::string manifest;
        std::string commonPackage;
        std::string platformPackage;
    };

    struct Release {
        std::string version;
        std::string installerArchive;
        std::vector<std::string> packages;
        std::vector<Delta> deltas;  // newest earlier version first
        std::string statement;      // empty when the release has none
    };

    explicit ReleaseFolder(std::string root);

    // The newest release that has an installer and a package for the platform,
    // with its complete deltas for the platform; none when the folder holds no
    // such release. The answer is kept while none of the folders it rests on
    // changed, so a request costs a few stat calls however many releases lie here.
    std::optional<Release> findNewest(const std::string& platform) const;

    // The path of a file of one release, or nothing when the names do not denote a
    // plain file inside the folder (a link, a sub-folder, "..", a hidden file).
    std::optional<std::string> resolveFile(const std::string& version, const std::string& fileName) const;

    static bool isVersionName(const std::string& name);
    static bool isPlainFileName(const std::string& name);

private:
    // The folders an answer rests on, with their times of last change: the
    // release folder (versions added or removed) and each version folder
    // looked into down to the one offered (files added, removed or renamed).
    using Folders = std::vector<std::pair<std::string, Poco::Timestamp>>;
    struct Kept {
        Folders folders;
        std::optional<Release> release;
    };

    std::optional<Release> scanNewest(const std::string& platform, Folders& lookedInto) const;
    static bool unchanged(const Folders& folders);
    static bool settled(const Folders& folders);
    std::vector<std::string> listVersions() const;
    std::vector<Delta> listDeltas(const std::string& version, const std::string& platform) const;
    bool isRegularFile(const std::string& path) const;
    bool isRealFolder(const std::string& path) const;

    std::string root;
    mutable std::mutex keptMutex;
    mutable std::map<std::string, Kept> kept;  // by platform
};

}  // namespace vci
