/*
 * Carries out the installer's hook calls for the sample connector. A call is first written to the
 * trace, then checked for a steered code, and without one does its own work. That work exists for
 * starting and stopping, which go through ConnectorProcess; the remaining hooks answer 0.
 */
#include "ConnectorInstallerHooks.h"

#include <filesystem>
#include <system_error>

#include "ConnectorProcess.h"

namespace sampleconnector {

namespace {

std::string versionText(const vespraconnector::installerhooks::ConnectorVersion& version) {
    return std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
           std::to_string(version.update) + "." + std::to_string(version.build);
}

}  // namespace

ConnectorInstallerHooks::ConnectorInstallerHooks(HookSteering hookSteering) : steering(std::move(hookSteering)) {}

int ConnectorInstallerHooks::startConnector(const std::string& installLocation, ConnectorVersion version,
                                            std::string triggeredBy, std::string restartArgs) {
    steering.trace({"startConnector", installLocation, versionText(version), triggeredBy, restartArgs});
    // Tracing comes before this check, so a steered call is recorded too. Any steered code, 0
    // included, returns before a process is started.
    if (auto steered = steering.steeredResult("startConnector")) {
        return *steered;
    }
    std::vector<std::string> arguments{"-triggeredBy", triggeredBy};
    // Empty restart arguments leave the option out altogether, so the connector does not receive
    // -restartArgs with a blank value.
    if (!restartArgs.empty()) {
        arguments.insert(arguments.end(), {"-restartArgs", restartArgs});
    }
    return ConnectorProcess(installLocation).start(arguments) ? 0 : CONNECTOR_NOT_STARTED;
}

int ConnectorInstallerHooks::stopConnector(const std::string& installLocation, ConnectorVersion version) {
    steering.trace({"stopConnector", installLocation, versionText(version)});
    if (auto steered = steering.steeredResult("stopConnector")) {
        return *steered;
    }
    // The installer asks a new installation to stop any previous one, naming no
    // version: a user runs one connector at a time, so the connectors of the
    // other version folders beside this one are stopped too. (A program that
    // still runs cannot be removed on Windows, and elsewhere it would keep
    // running from a removed folder.)
    bool stopped = ConnectorProcess(installLocation).stop();
    const std::filesystem::path own = std::filesystem::u8path(installLocation);
    // With an error code given, a parent folder that cannot be opened yields an empty listing
    // instead of an exception, and the result rests on the first stop alone.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(own.parent_path(), error)) {
        const std::string name = entry.path().filename().u8string();
        if (entry.path() != own && name.size() > 1 && name[0] == 'v' && entry.is_directory(error)) {
            // The call to stop() stands left of && so that it still runs after an earlier failure;
            // the other way round, one failure would leave the later connectors running.
            stopped = ConnectorProcess(entry.path().u8string()).stop() && stopped;
        }
    }
    return stopped ? 0 : CONNECTOR_NOT_STOPPED;
}

int ConnectorInstallerHooks::preUninstall(const std::string& installLocation, ConnectorVersion version,
                                          bool duringInstall) {
    steering.trace({"preUninstall", installLocation, versionText(version), duringInstall ? "true" : "false"});
    // Without a steered code there is nothing to do here, and 0 reports success.
    return steering.steeredResult("preUninstall").value_or(0);
}

int ConnectorInstallerHooks::postInstall(const std::string& installLocation, ConnectorVersion version) {
    steering.trace({"postInstall", installLocation, versionText(version)});
    return steering.steeredResult("postInstall").value_or(0);
}

int ConnectorInstallerHooks::postBackgroundUpdate(const std::string& installLocation, ConnectorVersion version) {
    steering.trace({"postBackgroundUpdate", installLocation, versionText(version)});
    return steering.steeredResult("postBackgroundUpdate").value_or(0);
}

int ConnectorInstallerHooks::reservedHook() {
    steering.trace({"reservedHook"});
    return steering.steeredResult("reservedHook").value_or(0);
}

}  // namespace sampleconnector
