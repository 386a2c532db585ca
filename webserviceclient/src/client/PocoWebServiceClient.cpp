#include "vci/PocoWebServiceClient.h"

#include <utility>

#include <Poco/URI.h>

#include "http/HttpTransport.h"

namespace vci {

namespace {
// Characters encoded in a parameter body besides those POCO always encodes.
constexpr const char* EXTRA_RESERVED = "+/";

HttpTransport::ResponseHandler bodyReader(HttpTransport& transport) {
    return [&transport](std::shared_ptr<Poco::Net::HTTPClientSession> session, Poco::Net::HTTPRequest& request,
                        Poco::Net::HTTPResponse& response, const std::string& body) {
        return transport.readBodyHandler(std::move(session), request, response, body);
    };
}

}  // namespace

PocoWebServiceClient::PocoWebServiceClient() : PocoWebServiceClient(TransferLimits()) {}

PocoWebServiceClient::PocoWebServiceClient(std::shared_ptr<proxyscout::ProxyProvider> proxyProvider)
    : PocoWebServiceClient(TransferLimits(), std::move(proxyProvider)) {}

PocoWebServiceClient::PocoWebServiceClient(const TransferLimits& limits,
                                           std::shared_ptr<proxyscout::ProxyProvider> proxyProvider)
    : transport(std::make_unique<HttpTransport>(std::move(proxyProvider), limits)) {}

PocoWebServiceClient::~PocoWebServiceClient() = default;

WebServiceClient::StringMap PocoWebServiceClient::getProxySettings(const std::string& url) {
    return transport->getProxySettings(url);
}

int PocoWebServiceClient::executeTransaction(const std::string& url, const StringMap& headers, const std::string& body,
                                             WebServiceResponse& response, int timeoutSeconds,
                                             const std::string& requestType) {
    return transport->performRequest(url, headers, body, response, timeoutSeconds, requestType,
                                     bodyReader(*transport));
}

int PocoWebServiceClient::executeParameterTransaction(const std::string& url, const StringMap& parameters,
                                                      WebServiceResponse& response, int timeoutSeconds,
                                                      const std::string& requestType) {
    std::string body;
    if (requestType == GET) {
        // A GET puts the text into the query, which encodes it there; encoding it
        // here as well would send every escape twice.
        body = buildParamString(parameters);
    } else {
        Poco::URI::encode(buildParamString(parameters), EXTRA_RESERVED, body);
    }
    return transport->performRequest(url, {}, body, response, timeoutSeconds, requestType,
                                     bodyReader(*transport));
}

int PocoWebServiceClient::executeDownload(const std::string& url, const StringMap& headers,
                                          const std::string& destinationPath, WebServiceResponse& response,
                                          int timeoutSeconds, const std::string& requestType) {
    return transport->download(url, headers, destinationPath, response, timeoutSeconds, requestType);
}

int PocoWebServiceClient::executeObservedDownload(const std::string& url, const StringMap& headers,
                                                  const std::string& destinationPath, WebServiceResponse& response,
                                                  int timeoutSeconds, const std::string& requestType,
                                                  DownloadObserver& observer) {
    return transport->download(url, headers, destinationPath, response, timeoutSeconds, requestType, &observer);
}

}  // namespace vci
