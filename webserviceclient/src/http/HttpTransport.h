#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <Poco/Net/Context.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/HTTPSessionFactory.h>
#include <Poco/Timespan.h>
#include <Poco/URI.h>

#include "http/TransferWatch.h"
#include "vci/DownloadObserver.h"
#include "proxyscout/ProxyProvider.h"
#include "vci/TransferLimits.h"
#include "vci/WebServiceClient.h"

namespace vci {

// Sends requests through a session factory that knows "http" and "https", with
// the proxy in force, and follows redirects. Each attempt is bounded by the
// transfer limits; a download cut short resumes on the next attempt where the
// server allows.
class HttpTransport {
public:
    using ResponseHandler = std::function<std::string(std::shared_ptr<Poco::Net::HTTPClientSession> session,
                                                      Poco::Net::HTTPRequest& request,
                                                      Poco::Net::HTTPResponse& response, const std::string& body)>;

    static constexpr int MAX_REQUESTS = 20;
    static constexpr const char* CIPHER_LIST = "ALL:!ADH:!LOW:!EXP:!MD5:@STRENGTH";
    static constexpr int VERIFICATION_DEPTH = 9;
    static constexpr const char* USING_PROXY = "Using proxy ";
    static constexpr const char* INSECURE_REDIRECT = "Refused redirect from HTTPS to a plain connection: ";
    static constexpr const char* REPLY_TOO_LARGE = "Reply larger than the limit of bytes: ";
    static constexpr const char* ATTEMPT_FAILED = "Transfer attempt failed: ";
    static constexpr const char* RESUMING = "Resuming download at byte ";

    HttpTransport(std::shared_ptr<proxyscout::ProxyProvider> provider, const TransferLimits& limits);
    ~HttpTransport();
    HttpTransport(const HttpTransport&) = delete;
    HttpTransport& operator=(const HttpTransport&) = delete;

    int performRequest(const std::string& url, const WebServiceClient::StringMap& headers, const std::string& body,
                       WebServiceClient::WebServiceResponse& response, int timeoutSeconds,
                       const std::string& requestType, const ResponseHandler& handler);

    // A download that continues the part an earlier attempt at the same URL and
    // file left behind, when the server answers the range request. The observer,
    // if any, sees the file's bytes as they are written.
    int download(const std::string& url, const WebServiceClient::StringMap& headers,
                 const std::string& destinationPath, WebServiceClient::WebServiceResponse& response,
                 int timeoutSeconds, const std::string& requestType, DownloadObserver* observer = nullptr);

    void refreshProxy(const std::string& url);
    WebServiceClient::StringMap getProxySettings(const std::string& url);

    // Sends the request with the body and reads the whole response, up to the
    // reply size limit.
    std::string readBodyHandler(std::shared_ptr<Poco::Net::HTTPClientSession> session,
                                Poco::Net::HTTPRequest& request, Poco::Net::HTTPResponse& response,
                                const std::string& body);
    // Sends the request without a body and streams the response into the file
    // named by destinationPath, appending when it continues a partial download.
    std::string writeFileHandler(std::shared_ptr<Poco::Net::HTTPClientSession> session,
                                 Poco::Net::HTTPRequest& request, Poco::Net::HTTPResponse& response,
                                 const std::string& destinationPath);

private:
    // What an attempt cut short left on disk, to be continued by the next one.
    struct PartialDownload {
        std::string url;
        std::string path;
        std::uint64_t size = 0;
        std::int64_t total = -1;  // -1: not known
        std::string validator;    // a strong ETag or a Last-Modified date; may be empty
        bool resuming = false;    // this attempt asked for the rest
    };

    // A connection the last exchange left open for the next request to the same
    // server, and where it leads.
    struct IdleConnection {
        std::shared_ptr<Poco::Net::HTTPClientSession> session;
        std::string scheme;
        std::string host;
        std::uint16_t port = 0;
        std::string proxyHost;
        std::uint16_t proxyPort = 0;
        std::string proxyUserName;
        std::string proxyPassword;
        Poco::Net::Context::Ptr tlsContext;
    };

    std::shared_ptr<Poco::Net::HTTPClientSession> newSession(const Poco::URI& uri, const Poco::Timespan& timeout);
    std::shared_ptr<Poco::Net::HTTPClientSession> takeIdleSession(const Poco::URI& uri, const Poco::Timespan& timeout);
    void keepIfReusable(const std::shared_ptr<Poco::Net::HTTPClientSession>& session, const Poco::URI& uri,
                        const Poco::Net::HTTPResponse& response);
    bool continuesPartial(const Poco::Net::HTTPResponse& response) const;
    void catchUpObserver(const std::string& path, std::uint64_t size);
    int failedAttempt(const TransferWatch& watch, int result, const std::string& what);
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
    TransferLimits limits;
    TransferWatch* currentWatch = nullptr;
    std::string currentDownloadUrl;
    std::optional<PartialDownload> partial;
    DownloadObserver* observer = nullptr;
    std::optional<IdleConnection> idle;
    // The handler read the whole body of the current exchange, so the connection
    // is ready for the next request.
    bool bodyComplete = false;
    // The bytes of the file the observer has seen since its last restart.
    std::uint64_t observed = 0;
};

}  // namespace vci
