#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/urlmanager/UrlManager.h"

namespace vespraconnector {
namespace urlmanager {

// The working state of one decision about which URL manager the connector gets.
class EndpointSelector {
public:
    using Manager = std::unique_ptr<foundation::urlmanager::UrlManager>;

    // The base library's three ways of making a manager.
    struct BaseLibrary {
        std::function<Manager()> createDefault;
        std::function<Manager(const std::string& release, const std::string& environment)> create;
        std::function<Manager(const std::string& release, const std::string& environment,
                              const std::vector<std::string>& endpointOverrides)>
            createWithOverrides;

        static BaseLibrary linked();
    };

    static constexpr const char* RELEASE = "K3010d";

    explicit EndpointSelector(BaseLibrary base = BaseLibrary::linked());
    ~EndpointSelector();

    Manager select();
    bool allEndpointsMatchProduction();
    bool isOverridden() const { return overridden; }

private:
    foundation::urlmanager::UrlManager& getDefaultManager();
    foundation::urlmanager::UrlManager& getProductionManager();
    foundation::urlmanager::UrlManager& getIntegManager();

    BaseLibrary base;
    bool overridden;
    // Declared so that they go in the order integ, production, default.
    Manager defaultManager;
    Manager productionManager;
    Manager integManager;
};

}  // namespace urlmanager
}  // namespace vespraconnector
