#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "BundleLibrary.h"
#include "servicefw/BundleActivator.h"
#include "servicefw/Framework.h"

namespace servicefw {
namespace detail {

using CreateActivator = BundleActivator* (*)();
using DestroyActivator = void (*)(BundleActivator*);

struct BundleRecord {
    std::string location;
    std::shared_ptr<BundleLibrary> library;
    CreateActivator createActivator = nullptr;
    DestroyActivator destroyActivator = nullptr;
    BundleActivator* activator = nullptr;  // set while started

    void destroyActivatorObject();
};

// One registered service. The library is declared first so that it is released
// after the service object, whose code it holds.
struct ServiceRecord {
    std::shared_ptr<BundleLibrary> library;
    std::string bundleLocation;
    std::string interfaceId;
    std::shared_ptr<void> service;
};

class FrameworkState {
public:
    FrameworkState(FrameworkConfiguration configuration, std::ostream* logger);
    ~FrameworkState();

    void log(const std::string& line) const;
    void withdrawServicesOf(const std::string& location);
    std::string installedLocations() const;

    FrameworkConfiguration configuration;
    std::ostream* logger;
    bool started = false;
    std::vector<std::shared_ptr<BundleRecord>> bundles;
    std::vector<std::shared_ptr<const ServiceRecord>> services;
};

}  // namespace detail
}  // namespace servicefw
