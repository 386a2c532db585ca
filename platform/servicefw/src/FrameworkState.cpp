/*
 * Holds the registry behind the handles and contexts, and the cleanup that stopping, failed starts
 * and destruction share.
 */
#include "FrameworkState.h"

#include <algorithm>

namespace servicefw {
namespace detail {

void BundleRecord::destroyActivatorObject() {
    if (activator != nullptr) {
        // The bundle's own function deletes the object, so allocation and release happen in the
        // same library. Clearing the pointer makes a second call do nothing.
        destroyActivator(activator);
        activator = nullptr;
    }
}

FrameworkState::FrameworkState(FrameworkConfiguration config, std::ostream* logStream)
    : configuration(std::move(config)), logger(logStream) {}

FrameworkState::~FrameworkState() {
    // The activators' code lives in the bundles, so they are destroyed while the
    // records still hold the libraries.
    for (auto& bundle : bundles) {
        bundle->destroyActivatorObject();
    }
}

void FrameworkState::log(const std::string& line) const {
    if (logger != nullptr) {
        *logger << line << '\n';
    }
}

void FrameworkState::withdrawServicesOf(const std::string& location) {
    // Drops only the registry's share; a record lives on while a reference or a handed-out service
    // holds it.
    services.erase(std::remove_if(services.begin(), services.end(),
                                  [&](const auto& record) { return record->bundleLocation == location; }),
                   services.end());
}

std::string FrameworkState::installedLocations() const {
    if (bundles.empty()) {
        return "none";
    }
    std::string text;
    for (const auto& bundle : bundles) {
        // The separator is skipped for the first entry, giving "a.so, b.so".
        text += (text.empty() ? "" : ", ") + bundle->location;
    }
    return text;
}

}  // namespace detail
}  // namespace servicefw
