/*
 * Defines the interface's special members out of line, so the library itself holds their code;
 * where the ABI places the vtable with the first non-inline virtual function, the destructor
 * anchors it here.
 */
#include "vespraconnector/installerhooks/IVESPRAConnectorInstallerHooks.h"

namespace vespraconnector {
namespace installerhooks {

IVESPRAConnectorInstallerHooks::IVESPRAConnectorInstallerHooks() = default;
IVESPRAConnectorInstallerHooks::IVESPRAConnectorInstallerHooks(const IVESPRAConnectorInstallerHooks&) = default;
IVESPRAConnectorInstallerHooks& IVESPRAConnectorInstallerHooks::operator=(const IVESPRAConnectorInstallerHooks&) =
    default;
IVESPRAConnectorInstallerHooks::~IVESPRAConnectorInstallerHooks() = default;

}  // namespace installerhooks
}  // namespace vespraconnector
