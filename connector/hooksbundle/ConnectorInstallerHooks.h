#pragma once

#include <string>

#include "HookSteering.h"
#include "vespraconnector/installerhooks/IVESPRAConnectorInstallerHooks.h"

namespace sampleconnector {

// The sample connector's working provider: starts and stops the connector of
// the installation it is given, and records every call in the trace of the
// installation it was loaded from. A code set for an operation in that
// installation's results file is returned instead of doing the work.
class ConnectorInstallerHooks : public vespraconnector::installerhooks::IVESPRAConnectorInstallerHooks {
public:
    using ConnectorVersion = vespraconnector::installerhooks::ConnectorVersion;

    explicit ConnectorInstallerHooks(HookSteering steering);

    int startConnector(const std::string& installLocation, ConnectorVersion version, std::string triggeredBy,
                       std::string restartArgs) override;
    int stopConnector(const std::string& installLocation, ConnectorVersion version) override;
    int preUninstall(const std::string& installLocation, ConnectorVersion version, bool duringInstall) override;
    int postInstall(const std::string& installLocation, ConnectorVersion version) override;
    int postBackgroundUpdate(const std::string& installLocation, ConnectorVersion version) override;
    int reservedHook() override;

    // Returned when the connector could not be started or stopped.
    static constexpr int CONNECTOR_NOT_STARTED = 1;
    static constexpr int CONNECTOR_NOT_STOPPED = 2;

private:
    HookSteering steering;
};

}  // namespace sampleconnector
