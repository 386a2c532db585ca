#pragma once

#include "vci/Properties.h"
#include "vci/TaskExport.h"
#include "vci/VciUpdateManager.h"

namespace vci {

// Puts this run's connector version on disk, records a background update as
// pending, runs the installation hooks, starts the connector and removes older
// installations. Hook failures raise VciException with the result code.
VCITASK_EXPORT void install(Properties& properties, VciUpdateManager& manager);

// The download-only workflow: packages and the newest installer archive into the
// download location.
VCITASK_EXPORT void download(Properties& properties);

// True when an installation at least as new as the version this installer carries exists.
VCITASK_EXPORT bool isAlreadyInstalled(Properties& properties);

// Undoes the marks of a failed installation so that a later run installs again.
// Never raises a standard exception.
VCITASK_EXPORT void performCleanupForReinstallation(Properties& properties, VciUpdateManager& manager);

}  // namespace vci
