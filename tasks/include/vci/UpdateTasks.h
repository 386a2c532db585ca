#pragma once

#include <string>

#include "vci/Properties.h"
#include "vci/VciUpdateManager.h"

namespace vci {

// Interactive runs show the window, unless a pending installer is about to take over.
bool shouldShowUI(Properties& properties, VciUpdateManager& manager);

// Whether the web service offers a newer installer; skipped (false) when a pending
// update waits on disk or the run was given archives of its own.
bool shouldGrabUpdateFromWeb(Properties& properties, VciUpdateManager& manager);

// Downloads and unpacks the newer installer; returns the path of its program.
std::string grabInstallerFromWeb(Properties& properties);

}  // namespace vci
