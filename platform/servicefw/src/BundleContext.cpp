/*
 * Gives bundles and callers their access to the shared FrameworkState: installing libraries,
 * registering and finding services, reading configuration. Each operation first locks the weak
 * framework pointer, which keeps the state alive until the call returns. A service travels from
 * registerService into a ServiceRecord, through findService as a reference, and out of
 * getServiceObject as a pointer that owns the record.
 */
#include "servicefw/BundleContext.h"

#include <filesystem>
#include <system_error>

#include "FrameworkState.h"
#include "servicefw/FrameworkException.h"

namespace servicefw {

BundleContext::BundleContext(std::weak_ptr<detail::FrameworkState> owningFramework,
                             std::weak_ptr<detail::BundleRecord> owningBundle)
    : framework(std::move(owningFramework)), owner(std::move(owningBundle)) {}

std::shared_ptr<detail::FrameworkState> BundleContext::lockFramework() const {
    auto state = framework.lock();
    if (!state) {
        throw FrameworkException("The bundle context's framework is gone");
    }
    return state;
}

std::vector<Bundle> BundleContext::InstallBundles(const std::string& location) {
    auto state = lockFramework();
    for (const auto& installed : state->bundles) {
        // Locations are compared as plain text, and a repeat yields a handle to the existing
        // record, started or not.
        if (installed->location == location) {
            return {Bundle(state, installed)};
        }
    }
    std::error_code error;
    // The error_code overload reports a failed lookup as false instead of throwing
    // filesystem_error; a directory is refused too.
    if (!std::filesystem::is_regular_file(location, error)) {
        throw FrameworkException("Bundle file not found: " + location);
    }
    auto record = std::make_shared<detail::BundleRecord>();
    record->location = location;
    record->library = std::make_shared<detail::BundleLibrary>(location);
    record->createActivator =
        reinterpret_cast<detail::CreateActivator>(record->library->findSymbol(SERVICEFW_CREATE_ACTIVATOR_SYMBOL));
    record->destroyActivator =
        reinterpret_cast<detail::DestroyActivator>(record->library->findSymbol(SERVICEFW_DESTROY_ACTIVATOR_SYMBOL));
    // Both entry points are required, since an activator is deleted by the library that created
    // it. Throwing here drops the record and closes the library, with nothing added to the
    // registry.
    if (record->createActivator == nullptr || record->destroyActivator == nullptr) {
        throw FrameworkException("Bundle " + location + " has no activator entry point");
    }
    state->bundles.push_back(record);
    state->log("Installed bundle " + location);
    return {Bundle(state, record)};
}

void BundleContext::registerService(const std::string& interfaceId, std::shared_ptr<void> service) {
    auto state = lockFramework();
    auto bundle = owner.lock();
    // The context from Framework::GetBundleContext has an empty owner, so it can look services up
    // but not register them.
    if (!bundle) {
        throw FrameworkException("Only a started bundle can register the service " + interfaceId);
    }
    auto record = std::make_shared<detail::ServiceRecord>();
    // Sharing the library lets the record outlive the bundle and its framework.
    record->library = bundle->library;
    record->bundleLocation = bundle->location;
    record->interfaceId = interfaceId;
    record->service = std::move(service);
    state->services.push_back(std::move(record));
}

ServiceReferenceBase BundleContext::findService(const std::string& interfaceId) const {
    auto state = lockFramework();
    // Newest first: if A and then B register the same interface, B is found, and A again once B is
    // withdrawn.
    for (auto it = state->services.rbegin(); it != state->services.rend(); ++it) {
        if ((*it)->interfaceId == interfaceId) {
            return ServiceReferenceBase(interfaceId, *it);
        }
    }
    // The identifier is kept even without a record, so that getServiceObject can name what was
    // missing.
    return ServiceReferenceBase(interfaceId, nullptr);
}

std::shared_ptr<void> BundleContext::getServiceObject(const ServiceReferenceBase& reference) const {
    auto state = lockFramework();
    const auto& record = reference.getRecord();
    if (!record) {
        throw FrameworkException("No service registered for " + reference.GetInterfaceId() +
                                 "; installed bundles: " + state->installedLocations());
    }
    // The returned pointer shares ownership of the whole record, so the bundle's
    // library stays loaded for as long as the caller holds the service.
    return std::shared_ptr<void>(record, record->service.get());
}

std::string BundleContext::GetProperty(const std::string& key) const {
    auto state = lockFramework();
    auto it = state->configuration.find(key);
    return it == state->configuration.end() ? std::string() : it->second;
}

}  // namespace servicefw
