/*
 * Answers the installer's hooks with 0, the code the working provider also returns on success, and
 * ignores its arguments, so no process is touched and no trace line is written.
 */
#include "DummyInstallerHooks.h"

namespace sampleconnector {

int DummyInstallerHooks::startConnector(const std::string&, ConnectorVersion, std::string, std::string) {
    return 0;
}

int DummyInstallerHooks::stopConnector(const std::string&, ConnectorVersion) {
    return 0;
}

int DummyInstallerHooks::preUninstall(const std::string&, ConnectorVersion, bool) {
    return 0;
}

int DummyInstallerHooks::postInstall(const std::string&, ConnectorVersion) {
    return 0;
}

int DummyInstallerHooks::postBackgroundUpdate(const std::string&, ConnectorVersion) {
    return 0;
}

int DummyInstallerHooks::reservedHook() {
    return 0;
}

}  // namespace sampleconnector
