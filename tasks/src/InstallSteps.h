/*
 * Declares the steps that fetch and unpack archives and find and remove older versions. Each takes
 * the run's Properties, and results pass between steps as return values: the Installations map
 * that locatePreviousInstallations returns is the type deletePreviousInstallations takes.
 */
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

void fetchPackages(const std::string& packagesFolder, Properties& properties);
std::string fetchInstallerArchive(Properties& properties, bool intoDownloadLocation);
void deleteOldInstallerArchives(const std::string& downloadLocation, Properties& properties);
std::map<QfVersion, std::string> locatePreviousInstallers(const std::string& downloadLocation, Properties& properties);
Installations locatePreviousInstallations(Properties& properties, VciUpdateManager& manager);
void extractArchives(const std::string& archivesFolder, Properties& properties);
void installInstallerFiles(const std::string& installerArchive, Properties& properties);
void removeInstallation(const std::string& version, const std::string& directory, Properties& properties);
void deletePreviousInstallations(const Installations& installations, Properties& properties);

}  // namespace installsteps
}  // namespace vci
