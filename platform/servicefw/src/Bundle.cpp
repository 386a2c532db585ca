/*
 * Moves a bundle between stopped and started, with the activator pointer in the shared
 * BundleRecord as the only mark of which it is. Start creates the activator and runs it against a
 * context owned by this record; Stop runs it once more, withdraws the services and destroys it.
 * Handles copied from one another share the record, so a change made through one shows in all.
 */
#include "servicefw/Bundle.h"

#include <exception>
#include <filesystem>

#include "FrameworkState.h"
#include "servicefw/FrameworkException.h"

namespace servicefw {

namespace {
std::shared_ptr<detail::FrameworkState> lockOrThrow(const std::weak_ptr<detail::FrameworkState>& framework,
                                                    const std::string& location) {
    auto state = framework.lock();
    if (!state) {
        throw FrameworkException("The framework of bundle " + location + " is gone");
    }
    return state;
}
}  // namespace

Bundle::Bundle(std::weak_ptr<detail::FrameworkState> owningFramework, std::shared_ptr<detail::BundleRecord> bundle)
    : framework(std::move(owningFramework)), record(std::move(bundle)) {}

void Bundle::Start() {
    if (!record) {
        throw FrameworkException("Cannot start an invalid bundle");
    }
    auto state = lockOrThrow(framework, record->location);
    // Starting twice is harmless: the second call returns without creating another activator.
    if (record->activator != nullptr) {
        return;
    }
    BundleActivator* activator = record->createActivator();
    if (activator == nullptr) {
        throw FrameworkException("Bundle " + record->location + " created no activator");
    }
    // Stored before the activator runs, because destroyActivatorObject in the handlers below works
    // on this field.
    record->activator = activator;
    try {
        activator->Start(BundleContext(state, record));
    } catch (const std::exception& e) {
        // Services registered before the throw would otherwise stay findable.
        state->withdrawServicesOf(record->location);
        record->destroyActivatorObject();
        throw FrameworkException("Bundle " + record->location + " failed to start: " + e.what());
    } catch (...) {
        state->withdrawServicesOf(record->location);
        record->destroyActivatorObject();
        throw FrameworkException("Bundle " + record->location + " failed to start");
    }
    state->log("Started bundle " + record->location);
}

void Bundle::Stop() {
    // Also covers a handle that outlives its framework, whose destructor has already cleared the
    // activator.
    if (!record || record->activator == nullptr) {
        return;
    }
    auto state = lockOrThrow(framework, record->location);
    // Held back until services and activator are gone, so a throwing Stop still leaves the bundle
    // stopped.
    std::string failure;
    try {
        record->activator->Stop(BundleContext(state, record));
    } catch (const std::exception& e) {
        failure = e.what();
    } catch (...) {
        failure = "unknown error";
    }
    state->withdrawServicesOf(record->location);
    record->destroyActivatorObject();
    if (!failure.empty()) {
        throw FrameworkException("Bundle " + record->location + " failed to stop: " + failure);
    }
}

std::string Bundle::GetLocation() const {
    return record ? record->location : std::string();
}

std::string Bundle::GetSymbolicName() const {
    // Only the last suffix goes: "/x/libgreeter.so" gives "libgreeter".
    return record ? std::filesystem::path(record->location).stem().string() : std::string();
}

bool Bundle::IsStarted() const {
    return record && record->activator != nullptr;
}

}  // namespace servicefw
