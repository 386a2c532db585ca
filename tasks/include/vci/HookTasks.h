#pragma once

#include <map>
#include <memory>
#include <string>

#include "vci/Properties.h"
#include "vci/TaskExport.h"
#include "vespraconnector/installerhooks/IVESPRAConnectorInstallerHooks.h"

// The calls of the connector's installation hooks made by the installer's tasks,
// each with its arguments and log lines. Every wrapper returns the hook's result
// code unchanged and lets the hook's exceptions pass.
namespace vci {

using InstallerHooksPtr = std::shared_ptr<vespraconnector::installerhooks::IVESPRAConnectorInstallerHooks>;

// The hooks of this run's installation; in test-harness mode the do-nothing
// provider of the installer's own tree.
VCITASK_EXPORT InstallerHooksPtr acquireHooks(const Properties& properties);

// startConnector with this run's location and version, the triggering reason
// ("VCI_EXTERNAL_START" when none) and the restart arguments.
VCITASK_EXPORT int callStartConnector(InstallerHooksPtr hooks, const Properties& properties);
// stopConnector with this run's location and an all-zero version.
VCITASK_EXPORT int callStopConnector(InstallerHooksPtr hooks, const Properties& properties);
VCITASK_EXPORT int callPostInstall(InstallerHooksPtr hooks, const Properties& properties);
VCITASK_EXPORT int callPostBackgroundUpdate(InstallerHooksPtr hooks, const Properties& properties);
// preUninstall of this run's installation, during an install.
VCITASK_EXPORT int callPreUninstallCurrent(InstallerHooksPtr hooks, const Properties& properties);
// postInstall of the connector version this run replaces.
VCITASK_EXPORT int callPostInstallOld(InstallerHooksPtr hooks, const Properties& properties);
// preUninstall of each earlier installation (version text to folder); without
// any, once for this run's location with an all-zero version. Returns the last
// result code.
VCITASK_EXPORT int callPreUninstallPrevious(const std::map<std::string, std::string>& previousInstallations,
                                            InstallerHooksPtr hooks, const Properties& properties);

}  // namespace vci
