#pragma once

#include <memory>
#include <string>
#include <vector>

#include "servicefw/Bundle.h"
#include "servicefw/Export.h"
#include "servicefw/ServiceInterface.h"
#include "servicefw/ServiceReference.h"

namespace servicefw {

namespace detail {
class FrameworkState;
struct BundleRecord;
}

// A bundle's (or the framework's own) view of the framework. It does not keep
// the framework alive: using it after the last Framework handle is gone raises
// FrameworkException.
class SERVICEFW_EXPORT BundleContext {
public:
    BundleContext() = default;
    BundleContext(std::weak_ptr<detail::FrameworkState> framework, std::weak_ptr<detail::BundleRecord> owner);

    explicit operator bool() const { return !framework.expired(); }

    // Installs the bundle in the shared library at `location` and returns it
    // (one bundle per file). A missing file or a library without an activator
    // entry point raises FrameworkException naming the location.
    std::vector<Bundle> InstallBundles(const std::string& location);

    template <class Interface, class Implementation>
    void RegisterService(std::shared_ptr<Implementation> service) {
        std::shared_ptr<Interface> asInterface = service;
        registerService(ServiceInterfaceId<Interface>(), std::shared_ptr<void>(asInterface, asInterface.get()));
    }

    // The most recently registered service for the interface, or an invalid
    // reference when there is none.
    template <class Interface>
    ServiceReference<Interface> GetServiceReference() const {
        return ServiceReference<Interface>(findService(ServiceInterfaceId<Interface>()));
    }

    // The service object. It keeps the providing bundle's code loaded for as long
    // as it lives, even past its framework. An invalid reference raises
    // FrameworkException naming the installed bundles.
    template <class Interface>
    std::shared_ptr<Interface> GetService(const ServiceReference<Interface>& reference) const {
        return std::static_pointer_cast<Interface>(getServiceObject(reference));
    }

    // A configuration value the framework was created with; empty when absent.
    std::string GetProperty(const std::string& key) const;

private:
    std::shared_ptr<detail::FrameworkState> lockFramework() const;
    void registerService(const std::string& interfaceId, std::shared_ptr<void> service);
    ServiceReferenceBase findService(const std::string& interfaceId) const;
    std::shared_ptr<void> getServiceObject(const ServiceReferenceBase& reference) const;

    std::weak_ptr<detail::FrameworkState> framework;
    std::weak_ptr<detail::BundleRecord> owner;
};

}  // namespace servicefw
