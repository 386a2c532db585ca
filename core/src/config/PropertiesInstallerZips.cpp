#include <Poco/DirectoryIterator.h>
#include <Poco/File.h>
#include <Poco/Path.h>

#include "tempspace/ScratchFolder.h"
#include "vci/Extractor.h"
#include "vci/Properties.h"
#include "vci/VciConstants.h"
#include "vci/VciUtils.h"

namespace vci {

namespace {

constexpr const char* INSTALLER_PREFIX = "vci";
constexpr const char* LEGACY_INSTALLER_PREFIX = "vespraconnector";
constexpr const char* ARCHIVE_SUFFIX = ".zip";
// Archive entry names always use "/".
const std::string PROPERTIES_ENTRY = std::string(PROPS_FOLDER) + "/" + PROPERTIES_FILE;

bool hasAffixes(const std::string& name, const std::string& prefix, const std::string& suffix) {
    return name.size() >= prefix.size() + suffix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
           name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

std::map<QfVersion, std::string> Properties::searchInstallerZips(const std::string& dir) const {
    std::map<QfVersion, std::string> found = searchInstallerZips(INSTALLER_PREFIX, ARCHIVE_SUFFIX, dir);
    for (auto& entry : searchInstallerZips(LEGACY_INSTALLER_PREFIX, ARCHIVE_SUFFIX, dir)) found.insert(entry);
    return found;
}

std::map<QfVersion, std::string> Properties::searchInstallerZips(const std::string& prefix, const std::string& suffix,
                                                                 const std::string& dir) const {
    std::map<QfVersion, std::string> found;
    if (dir.empty() || !Poco::File(dir).exists()) return found;

    for (Poco::DirectoryIterator it(dir), end; it != end; ++it) {
        if (!hasAffixes(it.name(), prefix, suffix)) continue;
        ScratchFolder scratch;
        try {
            Extractor().extractFileFromArchive(PROPERTIES_ENTRY, it.path().toString(), scratch.path());
            const auto properties = VciUtils::loadPropertiesFile(scratch.path(), PROPERTIES_FILE);
            const auto version = properties.find(KEY_INSTALLER_VERSION);
            if (version != properties.end()) found.emplace(QfVersion(version->second), it.path().toString());
        } catch (const std::exception&) {
            // An archive that cannot be read is not an installer we can offer.
        }
    }
    return found;
}

std::string Properties::getInstallerZipLocation() const {
    const auto found = searchInstallerZips(getSourceRoot());
    return found.empty() ? std::string() : found.rbegin()->second;
}

}  // namespace vci
