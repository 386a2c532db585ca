#include "Uninstaller.h"

#include <string>

#include "ConnectorStopFailed.h"
#include "vci/Properties.h"
#include "vci/VciLog.h"
#include "vci/VciUtils.h"
#include "vci/constants/LogTexts.h"

namespace vci {

void Uninstaller::runHookSteps(const Properties& properties) {
    // A test-harness run has no connector of its own: the do-nothing provider
    // beside the uninstaller stands in for it.
    const bool harness = properties.isBatModeEnabled();
    const std::string installLocation = properties.getInstallLocation();
    auto hooks = VciUtils::getInstallerHooks(harness ? VciUtils::getRootOfExecution() : installLocation, harness);

    const int stopResult = hooks->stopConnector(installLocation, properties.getConnectorVersion());
    VciLog::writeToLog(STOP_RESULT_LINE + std::to_string(stopResult));
    if (stopResult != 0) {
        throw ConnectorStopFailed(stopResult);
    }
    const int preUninstallResult = hooks->preUninstall(installLocation, properties.getConnectorVersion(), false);
    VciLog::writeToLog(PRE_UNINSTALL_RESULT_LINE + std::to_string(preUninstallResult));
}

}  // namespace vci
