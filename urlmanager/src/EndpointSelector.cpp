/*
 * Decides which kind of URL manager the connector gets. If either environment variable is present,
 * or the default manager already gives the production URLs, the result is a plain default manager.
 * Otherwise each table entry is resolved to a URL and passed as an override to a production
 * manager. The managers used for comparing and resolving are made on first use and belong to the
 * selector, while the result is a separate one owned by the caller.
 */
#include "EndpointSelector.h"

#include <cstdlib>
#include <utility>

#include "EndpointTable.h"
#include "vespraconnector/urlmanager/ConnectorUrlManager.h"

namespace vespraconnector {
namespace urlmanager {

namespace fu = foundation::urlmanager;

// Each lambda fixes the number of arguments passed on to createUrlManager; tests supply functions
// of their own in place of these.
EndpointSelector::BaseLibrary EndpointSelector::BaseLibrary::linked() {
    BaseLibrary library;
    library.createDefault = [] { return fu::createUrlManager(); };
    library.create = [](const std::string& release, const std::string& environment) {
        return fu::createUrlManager(release, environment);
    };
    library.createWithOverrides = [](const std::string& release, const std::string& environment,
                                     const std::vector<std::string>& overrides) {
        return fu::createUrlManager(release, environment, overrides);
    };
    return library;
}

// Presence is what counts, so a variable set to an empty value also sets overridden. The variables
// are read here once, and later changes do not affect this selector.
EndpointSelector::EndpointSelector(BaseLibrary library)
    : base(std::move(library)),
      overridden(std::getenv(fu::UrlManager::ENVIRONMENT_VARIABLE) != nullptr ||
                 std::getenv(fu::UrlManager::RELEASE_VARIABLE) != nullptr) {}

EndpointSelector::~EndpointSelector() = default;

fu::UrlManager& EndpointSelector::getDefaultManager() {
    if (!defaultManager) defaultManager = base.createDefault();
    return *defaultManager;
}

fu::UrlManager& EndpointSelector::getProductionManager() {
    if (!productionManager) productionManager = base.create(RELEASE, fu::UrlManager::PRODUCTION);
    return *productionManager;
}

fu::UrlManager& EndpointSelector::getIntegManager() {
    if (!integManager) integManager = base.create(RELEASE, fu::UrlManager::INTEG);
    return *integManager;
}

bool EndpointSelector::allEndpointsMatchProduction() {
    auto& defaults = getDefaultManager();
    auto& production = getProductionManager();
    for (const auto& name : getVPCEndpointNames()) {
        // The try sits inside the loop so that an unresolvable name skips only itself and the
        // remaining names are still compared.
        try {
            if (production.getServiceUrl(name) != defaults.getServiceUrl(name)) return false;
        } catch (const fu::UnknownServiceId&) {
            // An endpoint that a manager cannot resolve says nothing about a difference.
        }
    }
    return true;
}

EndpointSelector::Manager EndpointSelector::select() {
    if (overridden) return base.createDefault();
    if (allEndpointsMatchProduction()) return base.createDefault();

    std::vector<std::string> overrides;
    // An UnknownServiceId thrown while resolving is not caught here and leaves select(), unlike in
    // the comparison above. The integ manager is made when the first entry that needs it is
    // reached.
    for (const auto& [name, source] : EndpointTable::get()) {
        std::string url;
        if (source == EndpointTable::FROM_PRODUCTION)
            url = getProductionManager().getServiceUrl(name);
        else if (source == EndpointTable::FROM_INTEG)
            url = getIntegManager().getServiceUrl(name);
        else
            url = source;
        overrides.push_back(name + "=" + url);
    }
    // The release passed on is empty although the URLs were resolved with RELEASE; the overrides
    // carry the addresses as "name=url".
    return base.createWithOverrides("", fu::UrlManager::PRODUCTION, overrides);
}

}  // namespace urlmanager
}  // namespace vespraconnector
