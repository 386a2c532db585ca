/*
 * Ties the working provider to the installation its bundle was loaded from: the root is worked out
 * once, at bundle start, and later calls keep using it for trace and results, whatever
 * installLocation they name.
 */
#include "BundleLocation.h"
#include "ConnectorInstallerHooks.h"
#include "servicefw/BundleActivator.h"

namespace sampleconnector {

class ConnectorInstallerHooksActivator : public servicefw::BundleActivator {
public:
    void Start(servicefw::BundleContext context) override {
        context.RegisterService<vespraconnector::installerhooks::IVESPRAConnectorInstallerHooks>(
            std::make_shared<ConnectorInstallerHooks>(HookSteering(bundleInstallationRoot())));
    }
    void Stop(servicefw::BundleContext) override {}
};

}  // namespace sampleconnector

SERVICEFW_EXPORT_BUNDLE_ACTIVATOR(sampleconnector::ConnectorInstallerHooksActivator)
