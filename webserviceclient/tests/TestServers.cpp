#include "TestServers.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include <Poco/Base64Decoder.h>
#include <Poco/File.h>
#include <Poco/Net/Context.h>
#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPRequestHandlerFactory.h>
#include <Poco/Net/HTTPServerParams.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Net/SecureServerSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Path.h>
#include <Poco/StreamCopier.h>
#include <Poco/String.h>
#include <Poco/URI.h>

#include "foundation/urlmanager/UrlManager.h"
#include "vci/constants/EnvironmentVariables.h"
#include "vci/testsupport/BrokenPipes.h"

using namespace Poco::Net;

namespace {

const char* const CLEARED_VARIABLES[] = {"https_proxy",
                                         "HTTPS_PROXY",
                                         "http_proxy",
                                         "HTTP_PROXY",
                                         "no_proxy",
                                         "NO_PROXY",
                                         "all_proxy",
                                         "ALL_PROXY",
                                         vci::ENV_PROXY_HOST,
                                         vci::ENV_PROXY_PORT,
                                         vci::ENV_PROXY_USERNAME,
                                         vci::ENV_PROXY_PASSWORD,
                                         vci::ENV_SERVICE,
                                         foundation::urlmanager::UrlManager::ENVIRONMENT_VARIABLE,
                                         foundation::urlmanager::UrlManager::RELEASE_VARIABLE,
                                         vci::ENV_DEBUG_LOG};

// Ten seconds. A silent peer then makes a receive throw a Poco timeout, which lets a serving
// thread end and be joined.
const Poco::Timespan SOCKET_PATIENCE(10, 0);

// Reads one byte at a time so that nothing after the blank line is consumed: a body stays in the
// socket for the caller or for relay(). If the peer closes before the head is complete, the
// partial text is dropped and the result is empty.
std::string readHead(StreamSocket& socket) {
    std::string head;
    char c;
    while (head.find("\r\n\r\n") == std::string::npos) {
        if (socket.receiveBytes(&c, 1) <= 0) return {};
        head += c;
    }
    return head;
}

std::string headerValue(const std::string& head, const std::string& name) {
    std::istringstream lines(head);
    std::string line;
    while (std::getline(lines, line)) {
        const auto colon = line.find(':');
        if (colon != std::string::npos && Poco::icompare(line.substr(0, colon), name) == 0)
            return Poco::trim(line.substr(colon + 1));
    }
    return {};
}

// Copies one direction until end of stream, an error or a receive timeout. The sockets are passed
// by value but are handles to the same connection, so two pumps can share a pair.
void pump(StreamSocket from, StreamSocket to) {
    char buffer[8192];
    try {
        for (;;) {
            const int n = from.receiveBytes(buffer, sizeof buffer);
            if (n <= 0) break;
            to.sendBytes(buffer, n);
        }
    } catch (const Poco::Exception&) {
    }
    try {
        // Passes the end of stream on by closing the sending half only; the opposite direction can
        // still deliver a reply.
        to.shutdownSend();
    } catch (const Poco::Exception&) {
    }
}

// Both directions run at once because either side may speak first, as in a TLS tunnel. The join
// keeps the caller from returning while the other direction is still copying.
void relay(StreamSocket a, StreamSocket b) {
    std::thread back(pump, b, a);
    pump(a, b);
    back.join();
}

}  // namespace

TestEnvironment::TestEnvironment(const TemporaryFolder& folder) {
    for (const char* name : CLEARED_VARIABLES) unset(name);
    authority = std::make_unique<TestPki>(folder.path());
    // Pointing SSL_CERT_DIR at an empty directory keeps OpenSSL's default certificate directory
    // from adding roots beside the test CA.
    const std::string noCertificates = folder.join("nocerts");
    Poco::File(noCertificates).createDirectories();
    set("SSL_CERT_FILE", authority->getCaFile());
    set("SSL_CERT_DIR", noCertificates);
}

TestEnvironment::~TestEnvironment() = default;

void TestEnvironment::set(const std::string& name, const std::string& value) { variable(name).set(value); }

void TestEnvironment::unset(const std::string& name) { variable(name).unset(); }

// Keeps one guard per name for the life of the environment, so repeated changes to a variable go
// through the guard made before the first of them.
vci::testsupport::ScopedEnvironmentVariable& TestEnvironment::variable(const std::string& name) {
    auto& known = variables[name];
    if (!known) {
        known = std::make_unique<vci::testsupport::ScopedEnvironmentVariable>(name);
    }
    return *known;
}

// Poco asks for a new handler for each request and deletes it afterwards. Handlers keep only a
// reference to the TestHttpServer, which must therefore outlive them.
class TestHttpServer::Factory : public HTTPRequestHandlerFactory {
public:
    explicit Factory(TestHttpServer& owner) : owner(owner) {}

    HTTPRequestHandler* createRequestHandler(const HTTPServerRequest&) override { return new Handler(owner); }

private:
    class Handler : public HTTPRequestHandler {
    public:
        explicit Handler(TestHttpServer& owner) : owner(owner) {}
        void handleRequest(HTTPServerRequest& request, HTTPServerResponse& response) override {
            Seen seen;
            seen.method = request.getMethod();
            seen.uri = request.getURI();
            seen.host = request.getHost();
            Poco::StreamCopier::copyToString(request.stream(), seen.body);
            // The map is case-sensitive and keeps the last of repeated headers, so a test looks a
            // name up exactly as the client spelled it.
            for (const auto& header : request) seen.headers[header.first] = header.second;
            const Reply reply = owner.answer(seen);
            response.setStatus(static_cast<HTTPResponse::HTTPStatus>(reply.status));
            for (const auto& [name, value] : reply.headers) response.set(name, value);
            // A 304 carries no body, so it leaves before a length or any body text is set.
            if (reply.status == 304) {
                response.send();
                return;
            }
            // Set after the test's own headers, so it replaces a Content-Length given among them.
            response.setContentLength(static_cast<std::streamsize>(reply.body.size()));
            response.send() << reply.body;
        }

    private:
        TestHttpServer& owner;
    };

    TestHttpServer& owner;
};

TestHttpServer::TestHttpServer() { start(ServerSocket(SocketAddress("127.0.0.1", 0))); }

TestHttpServer::TestHttpServer(const TestPki::Issued& certificate) : secure(true) {
    // VERIFY_NONE concerns client certificates only: this server asks for none, while the client's
    // check of the server is unaffected.
    Context::Ptr context = new Context(Context::SERVER_USE, certificate.keyFile, certificate.certificateFile, "",
                                       Context::VERIFY_NONE, 9, false, "ALL:!ADH:!LOW:!EXP:!MD5:@STRENGTH");
    // Passing the secure socket as a plain ServerSocket loses nothing, since Poco sockets are
    // handles and the TLS implementation behind this one goes along.
    start(SecureServerSocket(SocketAddress("127.0.0.1", 0), 64, context));
}

void TestHttpServer::start(ServerSocket socket) {
    auto params = new HTTPServerParams;
    // Without keep-alive each request needs a new connection, so no idle connection lingers
    // between requests.
    params->setKeepAlive(false);
    server = std::make_unique<HTTPServer>(new Factory(*this), socket, params);
    server->start();
}

// Aborts open connections before the members go, because handlers lock the mutex and use the maps
// of this object.
TestHttpServer::~TestHttpServer() { server->stopAll(true); }

// The key is the path without its query. A later reply for the same path replaces the earlier one,
// even while the server runs.
void TestHttpServer::reply(const std::string& path, Reply reply) {
    std::lock_guard<std::mutex> lock(mutex);
    replies[path] = std::move(reply);
}

unsigned short TestHttpServer::port() const { return server->port(); }

std::string TestHttpServer::url(const std::string& pathAndQuery, const std::string& host) const {
    return std::string(secure ? "https" : "http") + "://" + host + ":" + std::to_string(port()) + pathAndQuery;
}

std::vector<TestHttpServer::Seen> TestHttpServer::requests() const {
    std::lock_guard<std::mutex> lock(mutex);
    return seen;
}

// Records the request before looking for a reply, so unknown paths are seen too; they get the
// default 200 "ok". The query is ignored: /post?keep=1 finds the reply stored for /post.
TestHttpServer::Reply TestHttpServer::answer(const Seen& request) {
    std::lock_guard<std::mutex> lock(mutex);
    seen.push_back(request);
    const auto found = replies.find(Poco::URI(request.uri).getPath());
    return found == replies.end() ? Reply() : found->second;
}

// The thread is declared last and so is built last; run() would otherwise use a socket, flags or a
// list not yet constructed.
MisbehavingServer::MisbehavingServer(Behaviour what)
    : behaviour(what), socket(SocketAddress("127.0.0.1", 0)), thread([this] { run(); }) {}

MisbehavingServer::~MisbehavingServer() {
    stopping = true;
    // Once the thread is joined nothing else touches held, which is why that list needs no lock.
    thread.join();
    for (auto& connection : held) connection.close();
}

std::string MisbehavingServer::url(const std::string& path, const std::string& scheme) const {
    return scheme + "://127.0.0.1:" + std::to_string(socket.address().port()) + path;
}

void MisbehavingServer::run() {
    while (!stopping) {
        if (!socket.poll(Poco::Timespan(0, 50000), Socket::SELECT_READ)) continue;
        StreamSocket connection = socket.acceptConnection();
        ++accepted;
        if (behaviour == Behaviour::Stall) {
            // Storing a copy of the handle keeps the connection open after the local one goes out
            // of scope; the client sees neither data nor an end.
            held.push_back(connection);
            continue;
        }
        connection.setReceiveTimeout(SOCKET_PATIENCE);
        try {
            const std::string head = readHead(connection);
            const std::string length = headerValue(head, "Content-Length");
            std::string body(length.empty() ? 0 : std::stoul(length), '\0');
            std::size_t got = 0;
            // A receive may return less than asked. The body is read to its end because closing
            // with unread data can reset the connection, where the client should see an orderly
            // end without a response.
            while (got < body.size()) {
                const int n = connection.receiveBytes(&body[got], static_cast<int>(body.size() - got));
                if (n <= 0) break;
                got += static_cast<std::size_t>(n);
            }
            connection.shutdownSend();
        } catch (const Poco::Exception&) {
        }
        connection.close();
    }
}

ScriptedServer::Exchange::Exchange(StreamSocket socket, int index, ScriptedServer& server)
    : index(index), socket(std::move(socket)), server(server) {}

// The body is read off the socket but not kept. The lock is taken only after reading, so a slow
// client does not block requestHeads(). A client that leaves early is recorded as an empty head.
std::string ScriptedServer::Exchange::receiveRequest() {
    const std::string head = readHead(socket);
    const std::string length = headerValue(head, "Content-Length");
    std::string body(length.empty() ? 0 : std::stoul(length), '\0');
    std::size_t got = 0;
    while (got < body.size()) {
        const int n = socket.receiveBytes(&body[got], static_cast<int>(body.size() - got));
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    std::lock_guard<std::mutex> lock(server.mutex);
    server.heads.push_back(head);
    return head;
}

// A send timeout also counts as a client that is gone. A script that writes in a loop must stop on
// false, or the destructor's join waits on it.
bool ScriptedServer::Exchange::send(const std::string& bytes) {
    if (server.stopping) return false;
    try {
        socket.sendBytes(bytes.data(), static_cast<int>(bytes.size()));
        return true;
    } catch (const Poco::Exception&) {
        return false;
    }
}

void ScriptedServer::Exchange::holdOpen() {
    char byte;
    while (!server.stopping) {
        // Bytes that arrive are read and thrown away; only a receive of zero or less means the
        // client has closed.
        if (socket.poll(Poco::Timespan(0, 50000), Socket::SELECT_READ) && socket.receiveBytes(&byte, 1) <= 0) return;
    }
}

// Takes at least the number of bytes times the pause: 20 bytes at 100 ms last two seconds. A stop
// is noticed only after the current pause.
bool ScriptedServer::Exchange::drip(const std::string& bytes, std::chrono::milliseconds pause) {
    for (const char c : bytes) {
        if (!send(std::string(1, c))) return false;
        std::this_thread::sleep_for(pause);
    }
    return true;
}

ScriptedServer::ScriptedServer(Script script)
    : script(std::move(script)), socket(SocketAddress("127.0.0.1", 0)) {
    // A client that gives up closes its end while the script still writes.
    vci::testsupport::ignoreBrokenPipes();
    // Started here and not in the initialiser list, so that broken pipes are already ignored when
    // the first script writes.
    thread = std::thread([this] { run(); });
}

ScriptedServer::~ScriptedServer() {
    stopping = true;
    thread.join();
}

std::string ScriptedServer::url(const std::string& path, const std::string& scheme) const {
    return scheme + "://127.0.0.1:" + std::to_string(socket.address().port()) + path;
}

std::vector<std::string> ScriptedServer::requestHeads() const {
    std::lock_guard<std::mutex> lock(mutex);
    return heads;
}

void ScriptedServer::run() {
    while (!stopping) {
        if (!socket.poll(Poco::Timespan(0, 50000), Socket::SELECT_READ)) continue;
        StreamSocket connection = socket.acceptConnection();
        connection.setReceiveTimeout(SOCKET_PATIENCE);
        connection.setSendTimeout(SOCKET_PATIENCE);
        // The old value becomes the index: the first connection has index 0 while connections()
        // already reports 1.
        Exchange exchange(connection, accepted++, *this);
        // A Poco exception ends this exchange only; the loop goes on to the next connection.
        try {
            script(exchange);
        } catch (const Poco::Exception&) {
        }
        connection.close();
    }
}

// An empty user turns the check off, even when a password is given.
TestProxy::TestProxy(std::string user, std::string password)
    : requiredCredentials(user.empty() ? std::string() : user + ":" + password),
      socket(SocketAddress("127.0.0.1", 0)),
      thread([this] { run(); }) {}

TestProxy::~TestProxy() {
    stopping = true;
    // The accepting thread is joined first because it is the one that adds workers; only then is
    // the list stable enough to walk.
    thread.join();
    for (auto& worker : workers) worker.join();
}

std::vector<std::string> TestProxy::requestLines() const {
    std::lock_guard<std::mutex> lock(mutex);
    return lines;
}

std::vector<std::string> TestProxy::credentialsSeen() const {
    std::lock_guard<std::mutex> lock(mutex);
    return credentials;
}

void TestProxy::run() {
    while (!stopping) {
        if (!socket.poll(Poco::Timespan(0, 50000), Socket::SELECT_READ)) continue;
        StreamSocket client = socket.acceptConnection();
        // Each connection gets its own thread, since a tunnel lasts as long as its two ends talk.
        // The socket handle is captured by value because the local one ends with this iteration.
        workers.emplace_back([this, client] { serve(client); });
    }
}

void TestProxy::serve(StreamSocket client) {
    try {
        client.setReceiveTimeout(SOCKET_PATIENCE);
        const std::string head = readHead(client);
        if (head.empty()) return;
        const std::string line = head.substr(0, head.find("\r\n"));
        std::string offered;
        const std::string authorization = headerValue(head, "Proxy-Authorization");
        if (authorization.rfind("Basic ", 0) == 0) {
            std::istringstream encoded(authorization.substr(6));
            Poco::Base64Decoder decoder(encoded);
            offered.assign(std::istreambuf_iterator<char>(decoder), std::istreambuf_iterator<char>());
        }
        {
            // Recorded before the credentials are checked, so refused requests appear too. Both
            // lists grow together: the same index gives a request line and what it offered, "" if
            // nothing.
            std::lock_guard<std::mutex> lock(mutex);
            lines.push_back(line);
            credentials.push_back(offered);
        }
        if (!requiredCredentials.empty() && offered != requiredCredentials) {
            const std::string refusal =
                "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"test\"\r\n"
                "Content-Length: 0\r\nConnection: close\r\n\r\n";
            client.sendBytes(refusal.data(), static_cast<int>(refusal.size()));
            client.close();
            return;
        }

        std::istringstream words(line);
        std::string method, target, version;
        words >> method >> target >> version;
        if (method == "CONNECT") {
            // The target of CONNECT is already host:port. Connecting before the 200 is sent means
            // a client is never told of a tunnel that could not be opened.
            StreamSocket upstream{SocketAddress(target)};
            upstream.setReceiveTimeout(SOCKET_PATIENCE);
            const std::string established = "HTTP/1.1 200 Connection established\r\n\r\n";
            client.sendBytes(established.data(), static_cast<int>(established.size()));
            relay(client, upstream);
            return;
        }
        const Poco::URI uri(target);
        StreamSocket upstream(SocketAddress(uri.getHost(), uri.getPort()));
        upstream.setReceiveTimeout(SOCKET_PATIENCE);
        std::string forwarded = method + " " + uri.getPathEtc() + " " + version + "\r\n";
        std::istringstream headers(head.substr(line.size() + 2));
        std::string header;
        while (std::getline(headers, header)) {
            if (header.empty() || header == "\r") continue;
            // Headers meant for the proxy, the credentials among them, stop here.
            if (Poco::icompare(header.substr(0, 6), "Proxy-") == 0) continue;
            // getline removed only the line feed, so adding it back restores the original line
            // ending.
            forwarded += header + "\n";
        }
        forwarded += "\r\n";
        upstream.sendBytes(forwarded.data(), static_cast<int>(forwarded.size()));
        // readHead() left any body unread in the client's socket, so the relay carries it upstream
        // and brings the reply back.
        relay(client, upstream);
    } catch (const Poco::Exception&) {
    }
}
