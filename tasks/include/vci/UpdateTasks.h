#pragma once

#include <string>

#include "vci/Properties.h"
#include "vci/TaskExport.h"
#include "vci/VciUpdateManager.h"

namespace vci {

// Interactive runs show the window, unless a pending installer is about to take over.
VCITASK_EXPORT bool shouldShowUI(Properties& properties, VciUpdateManager& manager);

// Whether the web service offers a newer installer; skipped (false) when a pending
// update waits on disk or the run was given archives of its own.
VCITASK_EXPORT bool shouldGrabUpdateFromWeb(Properties& properties, VciUpdateManager& manager);

// Downloads and unpacks the newer installer; returns the path of its program.
VCITASK_EXPORT std::string grabInstallerFromWeb(Properties& properties);

}  // namespace vci
