/*
 * Fails every start with a std::runtime_error before registering anything, so whoever calls Start
 * has to deal with it.
 */
#include <stdexcept>

#include "servicefw/BundleActivator.h"

namespace {

class ThrowingActivator : public servicefw::BundleActivator {
public:
    void Start(servicefw::BundleContext) override { throw std::runtime_error("activator refused to start"); }
    void Stop(servicefw::BundleContext) override {}
};

}  // namespace

SERVICEFW_EXPORT_BUNDLE_ACTIVATOR(ThrowingActivator)
