#pragma once

#include <string>

#include "vci/CoreExport.h"

namespace vci {

// Where things lie in the installation tree (<root>/<subroot>/v<version>) and in
// a program tree (the staged tree, or the installer's folder of an installation:
// props/, bin/<platform>/ and the hook bundle folder below it). Paths are texts
// joined with the platform separator and never normalised, so a root given with
// a trailing separator or a relative part comes back as it was given.
class VCICORE_EXPORT InstallationLayout {
public:
    InstallationLayout(std::string root, std::string subroot);

    const std::string& root() const;
    const std::string& subroot() const;

    // <root>/<subroot>: the version folders, and the pending-update record.
    std::string subrootFolder() const;
    // <root>/<subroot>/<folderName>; folderName is usually versionFolderName(...).
    std::string versionFolder(const std::string& folderName) const;

    // "v" followed by the version's numbers.
    static std::string versionFolderName(const std::string& versionNumbers);
    // ".<folderName>.staging": where a version is unpacked before it is renamed into place.
    static std::string stagingFolderName(const std::string& folderName);
    // ".<folderName>.retired": a version folder set aside before its removal.
    static std::string retiredFolderName(const std::string& folderName);
    // Whether a name in the subroot is a staging or retired folder.
    static bool isSetAsideFolderName(const std::string& name);
    static std::string join(const std::string& left, const std::string& right);

    // <installation>/vci
    static std::string installerFolder(const std::string& installation);
    // <tree>/props
    static std::string propsFolder(const std::string& tree);
    // props/generated.properties, relative to a program tree.
    static std::string propertiesFile();
    // <tree>/bin/<platform>
    static std::string programFolder(const std::string& tree);
    // <programFolder>/<hook bundle path>, joined with the platform separator.
    static std::string hooksBundleFolder(const std::string& programFolder);
    // <folder>/UpdatePending.json
    static std::string pendingRecord(const std::string& metadataFolder);

private:
    std::string installRoot;
    std::string installSubroot;
};

}  // namespace vci
