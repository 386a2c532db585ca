#include "vci/WebServiceClientFactory.h"

#include <vector>

#include "foundation/urlmanager/ServiceIds.h"
#include "proxyscout/DefaultSystemProxies.h"
#include "proxyscout/ProxyProvider.h"
#include "vci/EnvironmentProxyType.h"
#include "vci/EnvironmentValue.h"
#include "vci/PocoWebServiceClient.h"
#include "vci/PresetProxyType.h"
#include "vci/constants/EnvironmentVariables.h"
#include "vespraconnector/urlmanager/ConnectorUrlManager.h"

namespace vci {

namespace {
// The release the endpoint manager stands for when none is named.
constexpr const char* CURRENT_RELEASE = "current";
}  // namespace

std::string getVciUrl() {
    auto manager = vespraconnector::urlmanager::createUrlManager();
    std::string url = manager->getServiceUrl(foundation::urlmanager::VCI);
    const std::string replacement = environmentValue(ENV_SERVICE).value_or(std::string());
    if (!replacement.empty()) url = replacement;
    if (url.empty() || url.back() != '/') url += '/';
    return url;
}

ServiceChannel getServiceChannel() {
    auto manager = vespraconnector::urlmanager::createUrlManager();
    ServiceChannel channel{manager->getEnvironment(), manager->getRelease()};
    if (channel.environment.empty()) channel.environment = foundation::urlmanager::UrlManager::PRODUCTION;
    if (channel.release.empty()) channel.release = CURRENT_RELEASE;
    return channel;
}

WebServiceClientFactory::WebServiceClientFactory() = default;

WebServiceClientFactory::~WebServiceClientFactory() = default;

WebServiceClientFactory& WebServiceClientFactory::operator=(const WebServiceClientFactory&) = default;

std::shared_ptr<WebServiceClient> WebServiceClientFactory::createWebServiceClient() {
    std::vector<std::shared_ptr<proxyscout::ProxyTypeIntf>> sources{std::make_shared<EnvironmentProxyType>(),
                                                                      std::make_shared<PresetProxyType>()};
    auto provider =
        std::make_shared<proxyscout::ProxyProvider>(std::make_shared<proxyscout::DefaultSystemProxies>(), sources);
    return std::make_shared<PocoWebServiceClient>(provider);
}

}  // namespace vci
