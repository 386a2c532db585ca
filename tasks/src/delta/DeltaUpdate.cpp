#include <map>
#include <memory>
#include <string>
#include <vector>

#include "delta/DeltaAssembly.h"
#include "delta/DeltaManifest.h"
#include "install/InstallSteps.h"
#include "vci/ConnectorVersionFormat.h"
#include "vci/DownloaderFactory.h"
#include "vci/FolderRemoval.h"
#include "vci/PlatformProfile.h"
#include "vci/RunSession.h"
#include "vci/VciConstants.h"
#include "vci/VciLog.h"
#include "vci/VciUtils.h"
#include "vci/VersionNumbers.h"

namespace vci {
namespace installsteps {

namespace {

void removeQuietly(const std::string& path) {
    try {
        FolderRemoval::removeIfPresent(path);
    } catch (const std::exception&) {
        // Left for the next run: a new delta or full download clears it first.
    }
}

// The newest complete installed version the release offers a delta from.
const Downloader::Delta* chooseDelta(const std::vector<Downloader::Delta>& offered,
                                     const std::map<std::string, std::string>& installed, const std::string& version,
                                     std::string& location) {
    const Downloader::Delta* chosen = nullptr;
    for (const auto& delta : offered) {
        const auto found = installed.find(delta.from);
        if (found == installed.end() || delta.from == version) continue;
        if (chosen == nullptr || VersionNumbers(chosen->from).asUnsigned() < VersionNumbers(delta.from).asUnsigned()) {
            chosen = &delta;
            location = found->second;
        }
    }
    return chosen;
}

}  // namespace

// A delta is only ever a shortcut: whatever goes wrong with it, the caller
// downloads the full packages as it would have without one.
bool installByDelta(const std::string& packagesFolder, const std::string& staging, Properties& properties) {
    if (properties.isDownloadOnlyWorkflow()) return false;
    const std::string version = ConnectorVersionFormat::toString(properties.getConnectorVersion());
    std::map<std::string, std::string> installed;
    try {
        installed = VciUtils::getConnectorInstallations(properties);
    } catch (const std::exception&) {
        return false;
    }
    installed.erase(version);
    // A first installation asks nothing more of the service than it did before.
    if (installed.empty()) return false;

    std::shared_ptr<WebServiceClient> client = RunSession::client();
    std::unique_ptr<Downloader> downloader = DownloaderFactory::make(properties);
    std::vector<Downloader::Delta> offered;
    try {
        offered = downloader->offeredDeltas(client);
    } catch (const std::exception&) {
        // The full download asks again and reports the failure as it always has.
        return false;
    }
    std::string earlierLocation;
    const Downloader::Delta* delta = chooseDelta(offered, installed, version, earlierLocation);
    if (delta == nullptr) return false;

    VciLog::writeToLog(DELTA_UPDATE_STARTED + delta->from + LOCATION_SEPARATOR + earlierLocation);
    std::size_t patched = 0;
    try {
        const std::string manifestPath = downloader->downloadDelta(client, *delta);
        const DeltaManifest manifest =
            DeltaManifest::read(manifestPath, version, delta->from, platform::PLATFORM_TAG);
        extractArchives(packagesFolder, staging, properties);
        patched = DeltaAssembly::assemble(manifest, earlierLocation, staging);
    } catch (const std::exception& error) {
        VciLog::writeToLog(DELTA_UPDATE_FAILED + delta->from + ": " + error.what());
        removeQuietly(staging);
        removeQuietly(downloader->deltaFolder());
        removeQuietly(packagesFolder);
        VciLog::writeToLog(DELTA_FALLBACK);
        return false;
    }
    removeQuietly(downloader->deltaFolder());
    VciLog::writeToLog(DELTA_UPDATE_DONE + delta->from + DELTA_BYTES_DOWNLOADED +
                       std::to_string(downloader->deltaBytesDownloaded()) + DELTA_FILES_PATCHED + std::to_string(patched));
    return true;
}

}  // namespace installsteps
}  // namespace vci
