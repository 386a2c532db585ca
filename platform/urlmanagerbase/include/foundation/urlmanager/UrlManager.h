#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/urlmanager/Export.h"
#include "foundation/urlmanager/ServiceIds.h"
#include "foundation/urlmanager/UnknownServiceId.h"

namespace foundation {
namespace urlmanager {

// Answers the URL of a service for one environment and release; per-endpoint
// overrides take precedence over the environment's own addresses.
class QFFLURLMANAGER_EXPORT UrlManager {
public:
    static constexpr const char* PRODUCTION = "production";
    static constexpr const char* INTEG = "integ";
    static constexpr const char* QA = "qa";
    static constexpr const char* DEV = "dev";

    // Variables through which a user or a test run picks the environment and the
    // release of managers made without arguments.
    static constexpr const char* ENVIRONMENT_VARIABLE = "WS_ENV";
    static constexpr const char* RELEASE_VARIABLE = "WS_REL";

    // Throws UnknownEnvironment, or std::invalid_argument for an override that is
    // not of the form name=URL.
    UrlManager(std::string release, std::string environment, const std::vector<std::string>& endpointOverrides);
    virtual ~UrlManager();
    UrlManager(const UrlManager&) = delete;
    UrlManager& operator=(const UrlManager&) = delete;

    // Throws UnknownServiceId for an identifier without an address.
    virtual std::string getServiceUrl(const std::string& serviceId) const;

    const std::string& getRelease() const { return release; }
    const std::string& getEnvironment() const { return environment; }
    const std::map<std::string, std::string>& getOverrides() const { return overrides; }

    static std::vector<std::string> getEnvironments();

private:
    std::string release;
    std::string environment;
    std::map<std::string, std::string> overrides;
};

// The environment and release named by WS_ENV and WS_REL; production and the
// current release when they are absent or empty.
QFFLURLMANAGER_EXPORT std::unique_ptr<UrlManager> createUrlManager();
QFFLURLMANAGER_EXPORT std::unique_ptr<UrlManager> createUrlManager(const std::string& release,
                                                                   const std::string& environment);
QFFLURLMANAGER_EXPORT std::unique_ptr<UrlManager> createUrlManager(const std::string& release,
                                                                   const std::string& environment,
                                                                   const std::vector<std::string>& endpointOverrides);

}  // namespace urlmanager
}  // namespace foundation
