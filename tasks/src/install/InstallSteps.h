#pragma once

#include <map>
#include <string>

#include "vci/Properties.h"
#include "vci/QfVersion.h"
#include "vci/VciUpdateManager.h"

// Steps shared by the install and download tasks; not exported.
namespace vci {
namespace installsteps {

using Installations = std::map<std::string, std::string>;

// The folder a hand-over unpacks the new installer into, beside its archive.
std::string handOverUnpackFolderName();
// That folder's parent when this installer runs from one; empty otherwise.
std::string handedOverArchiveFolder();
void fetchPackages(const std::string& packagesFolder, Properties& properties);
std::string fetchInstallerArchive(Properties& properties, bool intoDownloadLocation);
void deleteOldInstallerArchives(const std::string& downloadLocation, Properties& properties);
std::map<QfVersion, std::string> locatePreviousInstallers(const std::string& downloadLocation, Properties& properties);
Installations locatePreviousInstallations(Properties& properties, VciUpdateManager& manager);
// ".v<numbers>.staging" beside the version folder of this run.
std::string stagingLocation(Properties& properties);
// Unpacks every archive into a fresh staging folder.
void extractArchives(const std::string& archivesFolder, const std::string& staging, Properties& properties);
// Puts the connector files of this run's version into the staging folder from
// a delta against a complete installed version, when the release offers one;
// leaves the delta's packages in packagesFolder. False, with nothing of the
// attempt left but its log lines, when there is none or it fails.
bool installByDelta(const std::string& packagesFolder, const std::string& staging, Properties& properties);
void installInstallerFiles(const std::string& installerArchive, const std::string& installation);
// Renames the staging folder, already on disk, to the version folder of this run.
void moveIntoPlace(const std::string& staging, Properties& properties);
// Removes staging and retired folders and version folders without installer files.
void removeLeftovers(Properties& properties);
void removeInstallation(const std::string& version, const std::string& directory, Properties& properties);
void deletePreviousInstallations(const Installations& installations, Properties& properties);

}  // namespace installsteps
}  // namespace vci
