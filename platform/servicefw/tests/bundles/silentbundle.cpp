#include "servicefw/BundleActivator.h"

namespace {

// Starts fine but registers nothing.
class SilentActivator : public servicefw::BundleActivator {
public:
    void Start(servicefw::BundleContext) override {}
    void Stop(servicefw::BundleContext) override {}
};

}  // namespace

SERVICEFW_EXPORT_BUNDLE_ACTIVATOR(SilentActivator)
