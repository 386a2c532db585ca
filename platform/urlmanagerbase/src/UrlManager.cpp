/*
 * Builds a service's URL from a fixed table of scheme, host label and path, combined with the
 * manager's environment and release. The constructor checks the environment and turns the name=URL
 * overrides into a map; a lookup consults that map first and the table second. The
 * createUrlManager overloads all end in the three-argument one, the one without arguments after
 * reading the environment variables.
 */
#include "foundation/urlmanager/UrlManager.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <utility>

namespace foundation {
namespace urlmanager {

namespace {

constexpr const char* DOMAIN = ".quillfern.com";
constexpr const char* RELEASE_PLACEHOLDER = "{release}";
// Services whose paths name a release answer this one when the release is empty.
constexpr const char* CURRENT_RELEASE = "current";

struct ServiceAddress {
    const std::string& id;
    const char* scheme;
    const char* hostLabel;
    const char* path;
};

const ServiceAddress SERVICES[] = {
    {VCI, "https", "vci", "/vci/"},
    {CONNECTOR_CONFIG, "https", "config", "/connector/"},
    {SIGN_IN, "https", "signin", "/"},
    {AUTHENTICATION, "https", "auth", "/authenticate/"},
    {LOGIN, "https", "login", "/"},
    {HELP, "https", "help", "/"},
    {CONNECTOR_HELP, "https", "help", "/connector/{release}/"},
    {WEBSITE, "https", "www", "/"},
    {MESSAGING_AUTHENTICATION, "https", "messaging", "/authn/"},
    {MESSAGING_AUTHORIZATION, "https", "messaging", "/authz/"},
    {MESSAGING_BROKER_WEBSOCKET, "wss", "messaging-broker", "/ws"},
    {MESSAGING_NOTIFICATIONS, "https", "notifications", "/"},
    {DRIVE, "https", "drive", "/"},
    {DRIVE_SHARING, "https", "drive", "/sharing/"},
    {LICENSING, "https", "licensing", "/"},
    {TELEMETRY, "https", "telemetry", "/{release}/"},
};

// getenv returns null for an unset variable, and a std::string must not be built from null. Unset
// and empty therefore look the same to the caller.
std::string environmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

}  // namespace

UrlManager::UrlManager(std::string rel, std::string env, const std::vector<std::string>& endpointOverrides)
    : release(std::move(rel)), environment(std::move(env)) {
    const auto known = getEnvironments();
    // Checks the member, because env has been moved from by now. The match is exact, including
    // case.
    if (std::find(known.begin(), known.end(), environment) == known.end()) throw UnknownEnvironment(environment);
    for (const auto& entry : endpointOverrides) {
        const auto equals = entry.find('=');
        if (equals == std::string::npos || equals == 0)
            throw std::invalid_argument("Endpoint override is not of the form name=URL: " + entry);
        overrides[entry.substr(0, equals)] = entry.substr(equals + 1);
    }
}

UrlManager::~UrlManager() = default;

std::vector<std::string> UrlManager::getEnvironments() { return {PRODUCTION, INTEG, QA, DEV}; }

std::string UrlManager::getServiceUrl(const std::string& serviceId) const {
    const auto overridden = overrides.find(serviceId);
    // An override is returned as written, without environment suffix or release, and its name need
    // not be in the table.
    if (overridden != overrides.end()) return overridden->second;

    for (const auto& service : SERVICES) {
        if (service.id != serviceId) continue;
        std::string host = service.hostLabel;
        // The label vci stays vci in production and becomes vci-integ in integ.
        if (environment != PRODUCTION) host += "-" + environment;
        std::string path = service.path;
        const auto placeholder = path.find(RELEASE_PLACEHOLDER);
        // With release K3010d, /connector/{release}/ becomes /connector/K3010d/; with an empty
        // release it becomes /connector/current/.
        if (placeholder != std::string::npos)
            path.replace(placeholder, std::char_traits<char>::length(RELEASE_PLACEHOLDER),
                         release.empty() ? CURRENT_RELEASE : release);
        return std::string(service.scheme) + "://" + host + DOMAIN + path;
    }
    throw UnknownServiceId(serviceId);
}

std::unique_ptr<UrlManager> createUrlManager() {
    std::string environment = environmentValue(UrlManager::ENVIRONMENT_VARIABLE);
    if (environment.empty()) environment = UrlManager::PRODUCTION;
    return createUrlManager(environmentValue(UrlManager::RELEASE_VARIABLE), environment);
}

std::unique_ptr<UrlManager> createUrlManager(const std::string& release, const std::string& environment) {
    return createUrlManager(release, environment, {});
}

std::unique_ptr<UrlManager> createUrlManager(const std::string& release, const std::string& environment,
                                             const std::vector<std::string>& endpointOverrides) {
    return std::make_unique<UrlManager>(release, environment, endpointOverrides);
}

}  // namespace urlmanager
}  // namespace foundation
