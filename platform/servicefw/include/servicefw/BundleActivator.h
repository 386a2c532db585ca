#pragma once

#include "servicefw/BundleContext.h"
#include "servicefw/Export.h"

namespace servicefw {

// Implemented by each bundle: Start registers the bundle's services.
class SERVICEFW_EXPORT BundleActivator {
public:
    virtual ~BundleActivator() = default;
    virtual void Start(BundleContext context) = 0;
    virtual void Stop(BundleContext context) = 0;
};

}  // namespace servicefw

// The entry points the framework looks up in a bundle's shared library.
#define SERVICEFW_CREATE_ACTIVATOR_SYMBOL "servicefw_create_bundle_activator"
#define SERVICEFW_DESTROY_ACTIVATOR_SYMBOL "servicefw_destroy_bundle_activator"

#if defined(_WIN32)
#define SERVICEFW_BUNDLE_EXPORT __declspec(dllexport)
#else
#define SERVICEFW_BUNDLE_EXPORT __attribute__((visibility("default")))
#endif

// Placed once in a bundle's sources to make `ActivatorType` its activator.
#define SERVICEFW_EXPORT_BUNDLE_ACTIVATOR(ActivatorType)                                         \
    extern "C" SERVICEFW_BUNDLE_EXPORT servicefw::BundleActivator* servicefw_create_bundle_activator() { \
        return new ActivatorType();                                                              \
    }                                                                                            \
    extern "C" SERVICEFW_BUNDLE_EXPORT void servicefw_destroy_bundle_activator(                  \
        servicefw::BundleActivator* activator) {                                                 \
        delete activator;                                                                        \
    }
