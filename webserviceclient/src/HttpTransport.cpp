#include "HttpTransport.h"

#include <utility>

#include <openssl/err.h>
#include <openssl/x509v3.h>

#include <Poco/Exception.h>
#include <Poco/FileStream.h>
#include <Poco/Net/HTTPSSessionInstantiator.h>
#include <Poco/Net/HTTPSessionInstantiator.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/SSLManager.h>
#include <Poco/RegularExpression.h>
#include <Poco/StreamCopier.h>
#include <Poco/URI.h>

#include "foundation/certificates/TrustStore.h"
#include "vci/VciLog.h"
#include "vci/VciUtils.h"
#include "vci/WebServiceClientException.h"

namespace vci {

namespace {

constexpr const char* HTTP = "http";
constexpr const char* HTTPS = "https";
const std::string LOCATION_HEADER = "Location";
constexpr std::streamsize COPY_BUFFER_SIZE = 8192;

bool isRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::string trimmed(const std::string& text) {
    static const Poco::RegularExpression leading("^\\s+");
    static const Poco::RegularExpression trailing("\\s+$");
    std::string result = text;
    leading.subst(result, "");
    trailing.subst(result, "");
    return result;
}

}  // namespace

HttpTransport::HttpTransport(std::shared_ptr<proxyscout::ProxyProvider> provider)
    : proxyProvider(std::move(provider)) {
    Poco::Net::initializeSSL();
    try {
        registerProtocols();
    } catch (...) {
        unregisterProtocols();
        Poco::Net::uninitializeSSL();
        throw;
    }
}

HttpTransport::~HttpTransport() {
    unregisterProtocols();
    tlsContext.reset();
    Poco::Net::uninitializeSSL();
}

void HttpTransport::registerProtocols() {
    foundation::certificates::TrustStore trustStore;
    try {
        trustStore.addSystemCertificates(foundation::certificates::TrustStore::Usage::ServerAuthentication, false);
    } catch (const foundation::certificates::TrustStoreException& error) {
        throw WebServiceClientException(error.what());
    }
    tlsContext = new Poco::Net::Context(Poco::Net::Context::TLSV1_2_CLIENT_USE, "", Poco::Net::Context::VERIFY_RELAXED,
                                        VERIFICATION_DEPTH, false, CIPHER_LIST);
    try {
        foundation::certificates::attachTrustStoreToSSLCTX(trustStore, tlsContext->sslContext());
    } catch (const foundation::certificates::TrustStoreException& error) {
        throw WebServiceClientException(error.what());
    }
    sessionFactory.registerProtocol(HTTP, new Poco::Net::HTTPSessionInstantiator);
    sessionFactory.registerProtocol(HTTPS, new Poco::Net::HTTPSSessionInstantiator(tlsContext));
}

void HttpTransport::unregisterProtocols() {
    for (const char* protocol : {HTTP, HTTPS}) {
        if (sessionFactory.supportsProtocol(protocol)) sessionFactory.unregisterProtocol(protocol);
    }
}

// POCO leaves out the host name check for loopback names in relaxed mode, so
// OpenSSL is told the name to expect before every connection.
void HttpTransport::expectPeerName(const std::string& host) {
    if (!tlsContext) return;
    X509_VERIFY_PARAM* parameters = SSL_CTX_get0_param(tlsContext->sslContext());
    X509_VERIFY_PARAM_set_hostflags(parameters, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    if (X509_VERIFY_PARAM_set1_ip_asc(parameters, host.c_str()) == 1) {
        X509_VERIFY_PARAM_set1_host(parameters, nullptr, 0);
    } else {
        X509_VERIFY_PARAM_set1_ip(parameters, nullptr, 0);
        X509_VERIFY_PARAM_set1_host(parameters, host.c_str(), host.size());
    }
    ERR_clear_error();
}

void HttpTransport::refreshProxy(const std::string& url) {
    const auto& proxies = proxyProvider->getProxyListForUrl(VciUtils::widen(url));
    if (proxies.empty()) return;
    const auto& proxy = proxies.front();
    std::string host = VciUtils::narrow(proxy.getHost());
    const auto port = static_cast<std::uint16_t>(proxy.getPort());
    std::string user = VciUtils::narrow(proxy.getUserName());
    if (host != proxyHost || port != proxyPort || user != proxyUserName) {
        // The password stays out of the log.
        VciLog::writeToLog(USING_PROXY + host + ":" + std::to_string(port) +
                           (user.empty() ? std::string() : " as " + user));
    }
    proxyHost = std::move(host);
    proxyPort = port;
    proxyUserName = std::move(user);
    proxyPassword = VciUtils::narrow(proxy.getPassword());
}

WebServiceClient::StringMap HttpTransport::getProxySettings(const std::string& url) {
    if (!proxyProvider) return {};
    const auto& proxies = proxyProvider->getProxyListForUrl(VciUtils::widen(url));
    if (proxies.empty()) return {};
    const auto& proxy = proxies.front();
    return {{WebServiceClient::proxyHostTag, VciUtils::narrow(proxy.getHost())},
            {WebServiceClient::proxyPortTag, std::to_string(proxy.getPort())},
            {WebServiceClient::proxyUserTag, VciUtils::narrow(proxy.getUserName())},
            {WebServiceClient::proxyPasswordTag, VciUtils::narrow(proxy.getPassword())}};
}

int HttpTransport::performRequest(const std::string& url, const WebServiceClient::StringMap& headers,
                                  const std::string& body, WebServiceClient::WebServiceResponse& response,
                                  int timeoutSeconds, const std::string& requestType,
                                  const ResponseHandler& handler) {
    if (requestType != WebServiceClient::GET && requestType != WebServiceClient::POST &&
        requestType != WebServiceClient::DOWNLOAD)
        throw WebServiceClientException(WebServiceClient::UNSUPPORTED_REQUEST_TYPE);
    try {
        return sendFollowingRedirects(url, headers, body, response, timeoutSeconds, requestType, handler);
    } catch (const Poco::Net::NoMessageException&) {
        return WebServiceClient::RESULT_NO_RESPONSE;
    } catch (const Poco::TimeoutException&) {
        return WebServiceClient::RESULT_TIMED_OUT;
    } catch (const Poco::Exception& error) {
        throw WebServiceClientException(error.displayText());
    } catch (const std::exception&) {
        throw;
    } catch (...) {
        throw WebServiceClientException(WebServiceClient::UNHANDLED_EXCEPTION);
    }
}

int HttpTransport::sendFollowingRedirects(const std::string& url, const WebServiceClient::StringMap& headers,
                                          const std::string& body, WebServiceClient::WebServiceResponse& response,
                                          int timeoutSeconds, const std::string& requestType,
                                          const ResponseHandler& handler) {
    Poco::URI uri(url);
    Poco::Net::HTTPResponse httpResponse;
    std::string responseText;
    for (int hop = 0;; ++hop) {
        // A chain this long is taken as a loop: nothing is recorded.
        if (hop >= MAX_REQUESTS) return WebServiceClient::RESULT_COMPLETED;
        if (uri.getPath().empty()) uri.setPath("/");

        if (proxyProvider) refreshProxy(url);
        sessionFactory.setProxy(proxyHost, proxyPort);
        sessionFactory.setProxyCredentials(proxyUserName, proxyPassword);

        expectPeerName(uri.getHost());
        std::shared_ptr<Poco::Net::HTTPClientSession> session(sessionFactory.createClientSession(uri));
        if (timeoutSeconds > 0) session->setTimeout(Poco::Timespan(timeoutSeconds, 0));

        const std::string& method = requestType == WebServiceClient::POST ? Poco::Net::HTTPRequest::HTTP_POST
                                                                           : Poco::Net::HTTPRequest::HTTP_GET;
        std::string content = body;
        if (requestType == WebServiceClient::GET) {
            uri.setQuery(content);
            content.clear();
        }
        Poco::Net::HTTPRequest request(method, uri.getPathAndQuery(), Poco::Net::HTTPMessage::HTTP_1_1);
        request.setContentLength(static_cast<std::streamsize>(content.size()));
        for (const auto& [name, value] : headers) {
            if (!value.empty()) request.set(name, value);
        }

        httpResponse = Poco::Net::HTTPResponse();
        responseText = handler(session, request, httpResponse, content);

        if (!isRedirect(httpResponse.getStatus())) break;
        const std::string location = trimmed(httpResponse.get(LOCATION_HEADER, ""));
        if (location.empty()) break;
        // The location is taken as it stands, not resolved against this URL.
        uri = Poco::URI(location);
        if (uri.getHost() != session->getHost()) {
            unregisterProtocols();
            registerProtocols();
        }
    }
    response.status = httpResponse.getStatus();
    response.body = std::move(responseText);
    return WebServiceClient::RESULT_COMPLETED;
}

std::string HttpTransport::readBodyHandler(std::shared_ptr<Poco::Net::HTTPClientSession> session,
                                           Poco::Net::HTTPRequest& request, Poco::Net::HTTPResponse& response,
                                           const std::string& body) {
    session->sendRequest(request) << body;
    std::istream& in = session->receiveResponse(response);
    std::string text;
    Poco::StreamCopier::copyToString(in, text, COPY_BUFFER_SIZE);
    return text;
}

std::string HttpTransport::writeFileHandler(std::shared_ptr<Poco::Net::HTTPClientSession> session,
                                            Poco::Net::HTTPRequest& request, Poco::Net::HTTPResponse& response,
                                            const std::string& destinationPath) {
    request.setContentLength(Poco::Net::HTTPMessage::UNKNOWN_CONTENT_LENGTH);
    session->sendRequest(request);
    std::istream& in = session->receiveResponse(response);
    // A file that cannot be written fails the download instead of passing for one.
    Poco::FileOutputStream file(destinationPath, std::ios::out | std::ios::trunc | std::ios::binary);
    Poco::StreamCopier::copyStream(in, file, COPY_BUFFER_SIZE);
    file.flush();
    if (!file.good()) throw Poco::WriteFileException(destinationPath);
    file.close();
    return {};
}

}  // namespace vci
