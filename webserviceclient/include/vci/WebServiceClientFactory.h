#pragma once

#include <memory>
#include <string>

#include "vci/WebServiceClient.h"
#include "vci/WebServiceClientExport.h"

namespace vci {

// The base URL of the installer's web service, ending in "/". QF_VCI_SERVICE,
// when set and not empty, replaces what the endpoint manager answers.
VCIWEBSERVICECLIENT_EXPORT std::string getVciUrl();

// The endpoint environment and release the endpoint manager is set to (WS_ENV,
// WS_REL; "production" and "current" when absent): the channel a release
// statement must be for.
struct ServiceChannel {
    std::string environment;
    std::string release;
};
VCIWEBSERVICECLIENT_EXPORT ServiceChannel getServiceChannel();

// Makes clients that look for proxies in QF_PROXY_* (read now) and then in the
// system's settings.
class VCIWEBSERVICECLIENT_EXPORT WebServiceClientFactory {
public:
    WebServiceClientFactory();
    ~WebServiceClientFactory();
    WebServiceClientFactory& operator=(const WebServiceClientFactory&);

    std::shared_ptr<WebServiceClient> createWebServiceClient();
};

}  // namespace vci
