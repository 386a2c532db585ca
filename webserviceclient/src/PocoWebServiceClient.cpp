#include "vci/PocoWebServiceClient.h"

#include <utility>

#include <Poco/URI.h>

#include "HttpTransport.h"

namespace vci {

namespace {
// Characters encoded in a parameter body besides those POCO always encodes.
constexpr const char* EXTRA_RESERVED = "+/";
}  // namespace

PocoWebServiceClient::PocoWebServiceClient() : transport(std::make_unique<HttpTransport>(nullptr)) {}

PocoWebServiceClient::PocoWebServiceClient(std::shared_ptr<proxyscout::ProxyProvider> proxyProvider)
    : transport(std::make_unique<HttpTransport>(std::move(proxyProvider))) {}

// Defined here because destroying the transport needs the complete HttpTransport type, which this
// file includes.
PocoWebServiceClient::~PocoWebServiceClient() = default;

WebServiceClient::StringMap PocoWebServiceClient::getProxySettings(const std::string& url) {
    return transport->getProxySettings(url);
}

int PocoWebServiceClient::executeTransaction(const std::string& url, const StringMap& headers, const std::string& body,
                                             WebServiceResponse& response, int timeoutSeconds,
                                             const std::string& requestType) {
    return transport->performRequest(url, headers, body, response, timeoutSeconds, requestType,
                                     HttpTransport::readBodyHandler);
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
                                     HttpTransport::readBodyHandler);
}

int PocoWebServiceClient::executeDownload(const std::string& url, const StringMap& headers,
                                          const std::string& destinationPath, WebServiceResponse& response,
                                          int timeoutSeconds, const std::string& requestType) {
    return transport->performRequest(url, headers, destinationPath, response, timeoutSeconds, requestType,
                                     HttpTransport::writeFileHandler);
}

}  // namespace vci
