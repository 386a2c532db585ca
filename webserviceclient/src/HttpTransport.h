#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <Poco/Net/Context.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/HTTPSessionFactory.h>

#include "proxyscout/ProxyProvider.h"
#include "vci/WebServiceClient.h"

namespace vci {

// Sends requests through a session factory that knows "http" and "https", with
// the proxy in force, and follows redirects.
class HttpTransport {
public:
    using ResponseHandler = std::function<std::string(std::shared_ptr<Poco::Net::HTTPClientSession> session,
                                                      Poco::Net::HTTPRequest& request,
                                                      Poco::Net::HTTPResponse& response, const std::string& body)>;

    static constexpr int MAX_REQUESTS = 20;
    static constexpr const char* CIPHER_LIST = "ALL:!ADH:!LOW:!EXP:!MD5:@STRENGTH";
    static constexpr int VERIFICATION_DEPTH = 9;
    static constexpr const char* USING_PROXY = "Using proxy ";

    explicit HttpTransport(std::shared_ptr<proxyscout::ProxyProvider> provider);
    ~HttpTransport();
    HttpTransport(const HttpTransport&) = delete;
    HttpTransport& operator=(const HttpTransport&) = delete;

    int performRequest(const std::string& url, const WebServiceClient::StringMap& headers, const std::string& body,
                       WebServiceClient::WebServiceResponse& response, int timeoutSeconds,
                       const std::string& requestType, const ResponseHandler& handler);

    void refreshProxy(const std::string& url);
    WebServiceClient::StringMap getProxySettings(const std::string& url);

    // Sends the request with the body and reads the whole response.
    static std::string readBodyHandler(std::shared_ptr<Poco::Net::HTTPClientSession> session,
                                       Poco::Net::HTTPRequest& request, Poco::Net::HTTPResponse& response,
                                       const std::string& body);
    // Sends the request without a body and streams the response into the file
    // named by destinationPath.
    static std::string writeFileHandler(std::shared_ptr<Poco::Net::HTTPClientSession> session,
                                        Poco::Net::HTTPRequest& request, Poco::Net::HTTPResponse& response,
                                        const std::string& destinationPath);

private:
    void registerProtocols();
    void unregisterProtocols();
    void expectPeerName(const std::string& host);
    int sendFollowingRedirects(const std::string& url, const WebServiceClient::StringMap& headers,
                               const std::string& body, WebServiceClient::WebServiceResponse& response,
                               int timeoutSeconds, const std::string& requestType, const ResponseHandler& handler);

    std::string proxyHost;
    std::uint16_t proxyPort = 0;
    std::string proxyUserName;
    std::string proxyPassword;
    std::shared_ptr<proxyscout::ProxyProvider> proxyProvider;
    Poco::Net::HTTPSessionFactory sessionFactory;
    Poco::Net::Context::Ptr tlsContext;
};

}  // namespace vci
