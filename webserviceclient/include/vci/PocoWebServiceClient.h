#pragma once

#include <memory>
#include <string>

#include "proxyscout/ProxyProvider.h"
#include "vci/TransferLimits.h"
#include "vci/WebServiceClient.h"
#include "vci/WebServiceClientExport.h"

namespace vci {

class HttpTransport;

// Carries out each attempt with the POCO network libraries. TLS peers are always
// verified against the system's trusted roots and the host name asked for.
class VCIWEBSERVICECLIENT_EXPORT PocoWebServiceClient : public WebServiceClient {
public:
    // Requests go direct.
    PocoWebServiceClient();
    // Each request asks the provider for its proxy first.
    explicit PocoWebServiceClient(std::shared_ptr<proxyscout::ProxyProvider> proxyProvider);
    // Other bounds on each attempt than the default ones.
    explicit PocoWebServiceClient(const TransferLimits& limits,
                                  std::shared_ptr<proxyscout::ProxyProvider> proxyProvider = nullptr);
    ~PocoWebServiceClient() override;
    PocoWebServiceClient(const PocoWebServiceClient&) = delete;
    PocoWebServiceClient& operator=(const PocoWebServiceClient&) = delete;

    StringMap getProxySettings(const std::string& url) override;
    int executeTransaction(const std::string& url, const StringMap& headers, const std::string& body,
                           WebServiceResponse& response, int timeoutSeconds, const std::string& requestType) override;
    int executeParameterTransaction(const std::string& url, const StringMap& parameters, WebServiceResponse& response,
                                    int timeoutSeconds, const std::string& requestType) override;
    int executeDownload(const std::string& url, const StringMap& headers, const std::string& destinationPath,
                        WebServiceResponse& response, int timeoutSeconds, const std::string& requestType) override;
    // The observer sees each block as it is written.
    int executeObservedDownload(const std::string& url, const StringMap& headers, const std::string& destinationPath,
                                WebServiceResponse& response, int timeoutSeconds, const std::string& requestType,
                                DownloadObserver& observer) override;

private:
    std::unique_ptr<HttpTransport> transport;
};

}  // namespace vci
