/*
 * Declares a hook provider without state of its own, so one instance can answer calls for
 * different installations; the bundle's activator registers such an instance under the interface
 * type, and callers reach these overrides by virtual dispatch.
 */
#pragma once

#include "vespraconnector/installerhooks/IVESPRAConnectorInstallerHooks.h"

namespace sampleconnector {

// The provider used by test-harness runs: accepts every call and does nothing.
class DummyInstallerHooks : public vespraconnector::installerhooks::IVESPRAConnectorInstallerHooks {
public:
    using ConnectorVersion = vespraconnector::installerhooks::ConnectorVersion;

    // The override keyword ties this to the interface: strings taken by value here must match
    // there, or the bundle does not compile.
    int startConnector(const std::string& installLocation, ConnectorVersion version, std::string triggeredBy,
                       std::string restartArgs) override;
    int stopConnector(const std::string& installLocation, ConnectorVersion version) override;
    int preUninstall(const std::string& installLocation, ConnectorVersion version, bool duringInstall) override;
    int postInstall(const std::string& installLocation, ConnectorVersion version) override;
    int postBackgroundUpdate(const std::string& installLocation, ConnectorVersion version) override;
    int reservedHook() override;
};

}  // namespace sampleconnector
