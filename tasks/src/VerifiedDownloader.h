#pragma once

#include "vci/Downloader.h"
#include "vci/Properties.h"

namespace vci {

// A Downloader for this run's download location that accepts only archives
// signed with the release key of this build: packages for the connector version
// being installed (any version in the download-only workflow, which installs
// nothing), the installer archive for the release it belongs to.
Downloader makeVerifiedDownloader(Properties& properties);

}  // namespace vci
