#pragma once

#include "vci/Properties.h"
#include "vci/TaskExport.h"

namespace vci {

// Starts the installed connector for Drive sync through its start hook. A
// non-zero result raises VciException with code 44, whatever the hook returned.
VCITASK_EXPORT void setupVespraDriveSync(Properties& properties);

// After a failed run: true when a previous connector version is known and this
// is not a background update.
VCITASK_EXPORT bool shouldStartOldVESPRAConnector(Properties& properties);

// Starts the previous connector version through its launcher. Problems are
// only logged: the run's own failure decides its exit code.
VCITASK_EXPORT void startOldVESPRAConnector(Properties& properties);

}  // namespace vci
