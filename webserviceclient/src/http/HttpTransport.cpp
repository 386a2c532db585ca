#include "http/HttpTransport.h"

#include <algorithm>
#include <cstdio>
#include <vector>
#include <utility>

#include <openssl/err.h>
#include <openssl/x509v3.h>

#include <Poco/Exception.h>
#include <Poco/FileStream.h>
#include <Poco/File.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/SSLManager.h>
#include <Poco/RegularExpression.h>
#include <Poco/URI.h>

#include "http/BrokenPipeGuard.h"
#include "download/DownloadFile.h"
#include "http/ResponseBody.h"
#include "http/TransferCutShort.h"
#include "http/WatchedSession.h"
#include "http/WatchedSessionInstantiator.h"
#include "foundation/certificates/TrustStore.h"
#include "vci/VciLog.h"
#include "vci/base/TextConversion.h"
#include "vci/WebServiceClientException.h"

namespace vci {

namespace {

constexpr const char* HTTP = "http";
constexpr const char* HTTPS = "https";
const std::string LOCATION_HEADER = "Location";
const std::string RANGE_HEADER = "Range";
const std::string IF_RANGE_HEADER = "If-Range";
const std::string CONTENT_RANGE_HEADER = "Content-Range";
const std::string ETAG_HEADER = "ETag";
const std::string LAST_MODIFIED_HEADER = "Last-Modified";
constexpr std::size_t COPY_BUFFER_SIZE = 8192;
// A download reads up to 1 MiB at a time and writes at least 256 KiB at a time
// (short of the body's end): few system calls per megabyte, little memory.
constexpr std::size_t DOWNLOAD_BUFFER_SIZE = 1024 * 1024;
constexpr std::size_t WRITE_BLOCK_SIZE = 256 * 1024;
constexpr int PARTIAL_CONTENT = 206;
// Seconds; longer than any run keeps a connection.
constexpr long KEEP_ALIVE_LIMIT = 24 * 3600;
constexpr int RANGE_NOT_SATISFIABLE = 416;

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

std::uint64_t fileSize(const std::string& path) {
    Poco::File file(path);
    return file.exists() && file.isFile() ? file.getSize() : 0;
}

// Sets the slot that newly made sessions take their watch from, for one attempt.
class WatchInForce {
public:
    WatchInForce(TransferWatch*& slot, TransferWatch& watch) : slot(slot) { slot = &watch; }
    ~WatchInForce() { slot = nullptr; }
    WatchInForce(const WatchInForce&) = delete;
    WatchInForce& operator=(const WatchInForce&) = delete;

private:
    TransferWatch*& slot;
};

}  // namespace

HttpTransport::HttpTransport(std::shared_ptr<proxyscout::ProxyProvider> provider, const TransferLimits& limits)
    : proxyProvider(std::move(provider)), limits(limits) {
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
    idle.reset();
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
    sessionFactory.registerProtocol(HTTP, new WatchedSessionInstantiator(currentWatch, nullptr));
    sessionFactory.registerProtocol(HTTPS, new WatchedSessionInstantiator(currentWatch, tlsContext));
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
    const auto& proxies = proxyProvider->getProxyListForUrl(widen(url));
    if (proxies.empty()) return;
    const auto& proxy = proxies.front();
    std::string host = narrow(proxy.getHost());
    const auto port = static_cast<std::uint16_t>(proxy.getPort());
    std::string user = narrow(proxy.getUserName());
    if (host != proxyHost || port != proxyPort || user != proxyUserName) {
        // The password stays out of the log.
        VciLog::writeToLog(USING_PROXY + host + ":" + std::to_string(port) +
                           (user.empty() ? std::string() : " as " + user));
    }
    proxyHost = std::move(host);
    proxyPort = port;
    proxyUserName = std::move(user);
    proxyPassword = narrow(proxy.getPassword());
}

WebServiceClient::StringMap HttpTransport::getProxySettings(const std::string& url) {
    if (!proxyProvider) return {};
    const auto& proxies = proxyProvider->getProxyListForUrl(widen(url));
    if (proxies.empty()) return {};
    const auto& proxy = proxies.front();
    return {{WebServiceClient::proxyHostTag, narrow(proxy.getHost())},
            {WebServiceClient::proxyPortTag, std::to_string(proxy.getPort())},
            {WebServiceClient::proxyUserTag, narrow(proxy.getUserName())},
            {WebServiceClient::proxyPasswordTag, narrow(proxy.getPassword())}};
}

int HttpTransport::performRequest(const std::string& url, const WebServiceClient::StringMap& headers,
                                  const std::string& body, WebServiceClient::WebServiceResponse& response,
                                  int timeoutSeconds, const std::string& requestType,
                                  const ResponseHandler& handler) {
    if (requestType != WebServiceClient::GET && requestType != WebServiceClient::POST &&
        requestType != WebServiceClient::DOWNLOAD)
        throw WebServiceClientException(WebServiceClient::UNSUPPORTED_REQUEST_TYPE);
    TransferWatch watch(requestType == WebServiceClient::DOWNLOAD ? limits.downloadDeadline
                                                                  : limits.transactionDeadline,
                        limits.minimumBytesPerSecond, limits.rateWindow);
    WatchInForce inForce(currentWatch, watch);
    try {
        return sendFollowingRedirects(url, headers, body, response, timeoutSeconds, requestType, handler);
    } catch (const WebServiceClientException&) {
        throw;
    } catch (const TransferCutShort& cut) {
        return failedAttempt(watch, WebServiceClient::RESULT_NO_RESPONSE, cut.what());
    } catch (const Poco::Net::NoMessageException&) {
        return failedAttempt(watch, WebServiceClient::RESULT_NO_RESPONSE, "");
    } catch (const Poco::TimeoutException&) {
        return failedAttempt(watch, WebServiceClient::RESULT_TIMED_OUT, "");
    } catch (const Poco::Exception& error) {
        // Whatever a connection shut down by the watch made the library say.
        if (watch.expired()) return failedAttempt(watch, WebServiceClient::RESULT_TIMED_OUT, "");
        throw WebServiceClientException(error.displayText());
    } catch (const std::exception&) {
        if (watch.expired()) return failedAttempt(watch, WebServiceClient::RESULT_TIMED_OUT, "");
        throw;
    } catch (...) {
        throw WebServiceClientException(WebServiceClient::UNHANDLED_EXCEPTION);
    }
}

int HttpTransport::failedAttempt(const TransferWatch& watch, int result, const std::string& what) {
    if (watch.expired()) {
        VciLog::writeToLog(ATTEMPT_FAILED + watch.reason());
        return WebServiceClient::RESULT_TIMED_OUT;
    }
    if (!what.empty()) VciLog::writeToLog(ATTEMPT_FAILED + what);
    return result;
}

int HttpTransport::download(const std::string& url, const WebServiceClient::StringMap& headers,
                            const std::string& destinationPath, WebServiceClient::WebServiceResponse& response,
                            int timeoutSeconds, const std::string& requestType, DownloadObserver* downloadObserver) {
    // The observer is this call's only; a part on disk from before is shown to
    // it from the file.
    observer = downloadObserver;
    observed = 0;
    struct ObserverReset {
        DownloadObserver*& slot;
        ~ObserverReset() { slot = nullptr; }
    } reset{observer};
    WebServiceClient::StringMap sent = headers;
    if (partial && partial->url == url && partial->path == destinationPath &&
        fileSize(destinationPath) == partial->size) {
        partial->resuming = true;
        sent.emplace(RANGE_HEADER, "bytes=" + std::to_string(partial->size) + "-");
        sent.emplace(IF_RANGE_HEADER, partial->validator);
        VciLog::writeToLog(RESUMING + std::to_string(partial->size));
    } else {
        partial.reset();
    }
    currentDownloadUrl = url;
    return performRequest(url, sent, destinationPath, response, timeoutSeconds, requestType,
                          [this](std::shared_ptr<Poco::Net::HTTPClientSession> session,
                                 Poco::Net::HTTPRequest& request, Poco::Net::HTTPResponse& httpResponse,
                                 const std::string& path) {
                              return writeFileHandler(std::move(session), request, httpResponse, path);
                          });
}

int HttpTransport::sendFollowingRedirects(const std::string& url, const WebServiceClient::StringMap& headers,
                                          const std::string& body, WebServiceClient::WebServiceResponse& response,
                                          int timeoutSeconds, const std::string& requestType,
                                          const ResponseHandler& handler) {
    Poco::URI uri(url);
    // Once a hop went over TLS, none after it may go without.
    bool secureSoFar = false;
    Poco::Net::HTTPResponse httpResponse;
    std::string responseText;
    for (int hop = 0;; ++hop) {
        // A chain this long is taken as a loop: nothing is recorded.
        if (hop >= MAX_REQUESTS) return WebServiceClient::RESULT_COMPLETED;
        if (uri.getPath().empty()) uri.setPath("/");
        if (uri.getScheme() == HTTPS) secureSoFar = true;

        if (proxyProvider) refreshProxy(url);
        sessionFactory.setProxy(proxyHost, proxyPort);
        sessionFactory.setProxyCredentials(proxyUserName, proxyPassword);

        expectPeerName(uri.getHost());
        const long seconds = timeoutSeconds > 0 ? timeoutSeconds : static_cast<long>(limits.stallTimeout.count());
        std::shared_ptr<Poco::Net::HTTPClientSession> session = takeIdleSession(uri, Poco::Timespan(seconds, 0));
        const bool reused = session != nullptr;
        if (!reused) session = newSession(uri, Poco::Timespan(seconds, 0));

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
        bodyComplete = false;
        try {
            std::optional<BrokenPipeGuard> guard;
            if (reused) guard.emplace();
            responseText = handler(session, request, httpResponse, content);
        } catch (const Poco::IOException&) {
            // A kept connection the server closed meanwhile fails before any
            // answer; the request goes again over a new one.
            const bool answered =
                !httpResponse.empty() || httpResponse.getStatus() != Poco::Net::HTTPResponse::HTTP_OK;
            if (!reused || answered || currentWatch->expired()) throw;
            currentWatch->releaseSocket();
            session = newSession(uri, Poco::Timespan(seconds, 0));
            httpResponse = Poco::Net::HTTPResponse();
            bodyComplete = false;
            responseText = handler(session, request, httpResponse, content);
        }
        currentWatch->releaseSocket();
        // A body that runs until the connection ends looks complete when the
        // watch ended the connection.
        if (currentWatch->expired()) throw TransferCutShort(currentWatch->reason());
        // A server may answer before it read a request's body and would take
        // what is left of it for the next request: such a connection is not kept.
        // (A download's "content" names its file.)
        if (requestType != WebServiceClient::POST || content.empty()) keepIfReusable(session, uri, httpResponse);

        if (!isRedirect(httpResponse.getStatus())) break;
        const std::string location = trimmed(httpResponse.get(LOCATION_HEADER, ""));
        if (location.empty()) break;
        // The location is taken as it stands, not resolved against this URL.
        uri = Poco::URI(location);
        if (secureSoFar && uri.getScheme() != HTTPS) throw WebServiceClientException(INSECURE_REDIRECT + location);
        if (uri.getHost() != session->getHost()) {
            idle.reset();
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
    const std::string tooLarge = REPLY_TOO_LARGE + std::to_string(limits.maxReplyBytes);
    if (response.hasContentLength() && response.getContentLength64() > static_cast<Poco::Int64>(limits.maxReplyBytes))
        throw WebServiceClientException(tooLarge);
    ResponseBody reader(*session, response, in, dynamic_cast<ConnectionReader*>(session.get()));
    std::string text;
    char buffer[COPY_BUFFER_SIZE];
    while (const std::size_t count = reader.read(buffer, sizeof buffer)) {
        currentWatch->progress(count);
        if (text.size() + count > limits.maxReplyBytes) throw WebServiceClientException(tooLarge);
        text.append(buffer, count);
    }
    bodyComplete = true;
    return text;
}

// "bytes FIRST-LAST/TOTAL" must start where the part on disk ends and, where both
// are known, name the same total size.
bool HttpTransport::continuesPartial(const Poco::Net::HTTPResponse& response) const {
    const std::string range = response.get(CONTENT_RANGE_HEADER, "");
    unsigned long long first = 0;
    unsigned long long last = 0;
    char total[32] = {};
    if (std::sscanf(range.c_str(), "bytes %llu-%llu/%31s", &first, &last, total) != 3) return false;
    if (first != partial->size || last < first) return false;
    const std::string totalText = total;
    return totalText == "*" || partial->total < 0 || totalText == std::to_string(partial->total);
}

std::string HttpTransport::writeFileHandler(std::shared_ptr<Poco::Net::HTTPClientSession> session,
                                            Poco::Net::HTTPRequest& request, Poco::Net::HTTPResponse& response,
                                            const std::string& destinationPath) {
    request.setContentLength(Poco::Net::HTTPMessage::UNKNOWN_CONTENT_LENGTH);
    session->sendRequest(request);
    std::istream& in = session->receiveResponse(response);
    const int status = response.getStatus();
    const bool resuming = partial && partial->resuming;
    // The part on disk waits for the hop that answers the range request.
    if (resuming && isRedirect(status) && !trimmed(response.get(LOCATION_HEADER, "")).empty()) return {};

    std::uint64_t written = 0;
    std::int64_t total = response.hasContentLength() ? response.getContentLength64() : -1;
    if (resuming && status == PARTIAL_CONTENT && continuesPartial(response)) {
        written = partial->size;
        total = partial->total;
    } else if (resuming && (status == PARTIAL_CONTENT || status == RANGE_NOT_SATISFIABLE)) {
        // A range that does not fit what is on disk: the next attempt starts over.
        partial.reset();
        throw TransferCutShort("Range answer does not continue the partial download: " +
                               response.get(CONTENT_RANGE_HEADER, std::to_string(status)));
    }
    const bool keepable = status == 200 || written > 0;
    std::string validator = response.get(ETAG_HEADER, "");
    if (validator.rfind("W/", 0) == 0 || validator.empty()) validator = response.get(LAST_MODIFIED_HEADER, "");
    if (written > 0) validator = partial->validator;

    if (observer != nullptr && observed != written) catchUpObserver(destinationPath, written);
    // A file that cannot be written fails the download instead of passing for one.
    DownloadFile file(destinationPath, written > 0);
    if (observer != nullptr && written == 0) {
        observer->restart();
        observed = 0;
    }
    ResponseBody reader(*session, response, in, dynamic_cast<ConnectionReader*>(session.get()));
    // Received in large reads and written in large blocks: the buffer fills until
    // a block is worth a write or the body ends.
    std::vector<char> buffer(DOWNLOAD_BUFFER_SIZE);
    std::size_t held = 0;
    const auto writeHeld = [&] {
        if (held == 0) return;
        file.write(buffer.data(), held);
        if (observer != nullptr) {
            observer->written(buffer.data(), held);
            observed += held;
        }
        written += held;
        held = 0;
    };
    try {
        for (;;) {
            const std::size_t count = reader.read(buffer.data() + held, buffer.size() - held);
            if (count == 0) break;
            currentWatch->progress(count);
            held += count;
            if (held >= WRITE_BLOCK_SIZE) writeHeld();
        }
        writeHeld();
    } catch (const TransferCutShort&) {
        // What arrived before the cut is kept for the next attempt to continue.
        try {
            writeHeld();
        } catch (const Poco::Exception&) {
            held = 0;
        }
        file.close();
        if (keepable && written > 0) {
            partial = PartialDownload{currentDownloadUrl, destinationPath, written, total, validator, false};
        } else {
            partial.reset();
        }
        throw;
    }
    file.close();
    bodyComplete = true;
    // The file now holds the whole resource, which the caller asked for without a range.
    if (partial && written > partial->size && status == PARTIAL_CONTENT) response.setStatus(Poco::Net::HTTPResponse::HTTP_OK);
    partial.reset();
    return {};
}

std::shared_ptr<Poco::Net::HTTPClientSession> HttpTransport::newSession(const Poco::URI& uri,
                                                                       const Poco::Timespan& timeout) {
    idle.reset();
    std::shared_ptr<Poco::Net::HTTPClientSession> session(sessionFactory.createClientSession(uri));
    session->setTimeout(timeout);
    session->setKeepAlive(true);
    // Whether a kept connection still stands is decided here before each reuse,
    // never by the library reconnecting on its own.
    session->setKeepAliveTimeout(Poco::Timespan(KEEP_ALIVE_LIMIT, 0));
    return session;
}

// Only a connection to the same place, through the same proxy and TLS set-up,
// that has nothing waiting on it: a connection the server closed (or one with
// bytes nobody asked for) is readable while idle and is given up.
std::shared_ptr<Poco::Net::HTTPClientSession> HttpTransport::takeIdleSession(const Poco::URI& uri,
                                                                            const Poco::Timespan& timeout) {
    if (!idle) return nullptr;
    IdleConnection connection = std::move(*idle);
    idle.reset();
    if (connection.scheme != uri.getScheme() || connection.host != uri.getHost() || connection.port != uri.getPort() ||
        connection.proxyHost != proxyHost || connection.proxyPort != proxyPort ||
        connection.proxyUserName != proxyUserName || connection.proxyPassword != proxyPassword ||
        connection.tlsContext != tlsContext) {
        return nullptr;
    }
    try {
        Poco::Net::StreamSocket& socket = connection.session->socket();
        if (socket.poll(Poco::Timespan(0), Poco::Net::Socket::SELECT_READ | Poco::Net::Socket::SELECT_ERROR)) {
            return nullptr;
        }
        socket.setReceiveTimeout(timeout);
        socket.setSendTimeout(timeout);
        connection.session->setTimeout(timeout);
        currentWatch->watchSocket(socket);
    } catch (const Poco::Exception&) {
        return nullptr;
    }
    return connection.session;
}

void HttpTransport::keepIfReusable(const std::shared_ptr<Poco::Net::HTTPClientSession>& session, const Poco::URI& uri,
                                   const Poco::Net::HTTPResponse& response) {
    if (!bodyComplete || !response.getKeepAlive() || !session->connected()) return;
    idle = IdleConnection{session, uri.getScheme(), uri.getHost(), uri.getPort(), proxyHost, proxyPort,
                          proxyUserName, proxyPassword, tlsContext};
}

// The part on disk was written before this observer watched (by a call that
// gave up): it is shown the part from the file, so that it still sees it all.
void HttpTransport::catchUpObserver(const std::string& path, std::uint64_t size) {
    observer->restart();
    observed = 0;
    Poco::FileInputStream input(path, std::ios::in | std::ios::binary);
    std::vector<char> buffer(WRITE_BLOCK_SIZE);
    while (observed < size) {
        input.read(buffer.data(), static_cast<std::streamsize>(std::min<std::uint64_t>(buffer.size(), size - observed)));
        const auto count = static_cast<std::size_t>(input.gcount());
        if (count == 0) throw Poco::ReadFileException(path);
        observer->written(buffer.data(), count);
        observed += count;
    }
}

}  // namespace vci
