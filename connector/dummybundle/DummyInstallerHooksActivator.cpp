/*
 * Publishes the do-nothing provider at bundle start, registered under the interface type rather
 * than its own class, so code looking up the interface needs no knowledge of this bundle.
 */
#include "DummyInstallerHooks.h"
#include "servicefw/BundleActivator.h"

namespace sampleconnector {

class DummyInstallerHooksActivator : public servicefw::BundleActivator {
public:
    void Start(servicefw::BundleContext context) override {
        context.RegisterService<vespraconnector::installerhooks::IVESPRAConnectorInstallerHooks>(
            std::make_shared<DummyInstallerHooks>());
    }
    void Stop(servicefw::BundleContext) override {}
};

}  // namespace sampleconnector

SERVICEFW_EXPORT_BUNDLE_ACTIVATOR(sampleconnector::DummyInstallerHooksActivator)
