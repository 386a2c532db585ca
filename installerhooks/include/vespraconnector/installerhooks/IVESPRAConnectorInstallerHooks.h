#pragma once

#include <cstdint>
#include <string>

#include "vespraconnector/installerhooks/Export.h"

namespace vespraconnector {
namespace installerhooks {

// The four numbers the installer hands to the connector's hooks.
struct ConnectorVersion {
    std::int32_t major = 0;
    std::int32_t minor = 0;
    std::int32_t update = 0;
    std::int32_t build = 0;

    ConnectorVersion() = default;
    ConnectorVersion(std::int32_t majorNumber, std::int32_t minorNumber, std::int32_t updateNumber,
                     std::int32_t buildNumber)
        : major(majorNumber), minor(minorNumber), update(updateNumber), build(buildNumber) {}
};

// The service through which the connector takes part in its own installation,
// update and removal. Every operation returns 0 on success.
class QFVESPRACONNECTORINSTALLERHOOKS_EXPORT IVESPRAConnectorInstallerHooks {
public:
    IVESPRAConnectorInstallerHooks();
    IVESPRAConnectorInstallerHooks(const IVESPRAConnectorInstallerHooks& other);
    IVESPRAConnectorInstallerHooks& operator=(const IVESPRAConnectorInstallerHooks& other);
    virtual ~IVESPRAConnectorInstallerHooks();

    virtual int startConnector(const std::string& installLocation, ConnectorVersion version,
                               std::string triggeredBy, std::string restartArgs) = 0;
    virtual int stopConnector(const std::string& installLocation, ConnectorVersion version) = 0;
    virtual int preUninstall(const std::string& installLocation, ConnectorVersion version,
                             bool duringInstall) = 0;
    virtual int postInstall(const std::string& installLocation, ConnectorVersion version) = 0;
    virtual int postBackgroundUpdate(const std::string& installLocation, ConnectorVersion version) = 0;
    // Kept free for a later operation; the installer never calls it.
    virtual int reservedHook() = 0;
};

}  // namespace installerhooks
}  // namespace vespraconnector
