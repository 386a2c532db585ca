#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <Poco/Net/HTTPServer.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/StreamSocket.h>

#include "vci/testsupport/Files.h"
#include "vci/testsupport/ScopedEnvironmentVariable.h"
#include "vci/testsupport/TemporaryFolder.h"
#include "vci/WebServiceClientException.h"
#include "vci/testsupport/TestPki.h"

using vci::testsupport::TemporaryFolder;
using vci::testsupport::TestPki;
using vci::testsupport::readFile;

// The text of the client's exception, or whenNone when the call succeeded.
template <typename Call>
std::string clientFailureOf(Call call, const std::string& whenNone = "") {
    try {
        call();
    } catch (const vci::WebServiceClientException& error) {
        return error.what();
    }
    return whenNone;
}

// Whether the client's trusted roots are what SSL_CERT_FILE and SSL_CERT_DIR
// name, so that a test can trust its own CA alone, or nothing.
bool trustedRootsFollowTheEnvironment();
constexpr const char* TRUSTED_ROOTS_FIXED =
    "the trusted roots are the system's root store, which a test can neither extend with its CA nor empty "
    "unattended (under Wine it is the host's certificate files)";

// A test's environment: no proxy settings from outside, the test CA as the only
// trusted root where the environment decides the roots, and what the test sets
// itself undone afterwards.
class TestEnvironment {
public:
    explicit TestEnvironment(const TemporaryFolder& folder);
    ~TestEnvironment();
    const TestPki& pki() const { return *authority; }
    void set(const std::string& name, const std::string& value);
    void unset(const std::string& name);

private:
    vci::testsupport::ScopedEnvironmentVariable& variable(const std::string& name);

    std::map<std::string, std::unique_ptr<vci::testsupport::ScopedEnvironmentVariable>> variables;
    std::unique_ptr<TestPki> authority;
};

// An HTTP or HTTPS server on 127.0.0.1 answering each path as told and
// recording every request.
class TestHttpServer {
public:
    struct Reply {
        int status = 200;
        std::map<std::string, std::string> headers;
        std::string body = "ok";
    };
    struct Seen {
        std::string method;
        std::string uri;
        std::string host;
        std::string body;
        std::map<std::string, std::string> headers;
    };

    TestHttpServer();  // plain HTTP
    explicit TestHttpServer(const TestPki::Issued& certificate);
    ~TestHttpServer();

    void reply(const std::string& path, Reply reply);
    unsigned short port() const;
    std::string url(const std::string& pathAndQuery, const std::string& host = "127.0.0.1") const;
    std::vector<Seen> requests() const;

private:
    class Factory;
    void start(Poco::Net::ServerSocket socket);
    Reply answer(const Seen& seen);

    bool secure = false;
    mutable std::mutex mutex;
    std::map<std::string, Reply> replies;
    std::vector<Seen> seen;
    std::unique_ptr<Poco::Net::HTTPServer> server;
};

// A TCP server that either closes each connection once it has read a request,
// or keeps it open without answering.
class MisbehavingServer {
public:
    enum class Behaviour { DropAfterRequest, Stall };
    explicit MisbehavingServer(Behaviour behaviour);
    ~MisbehavingServer();
    std::string url(const std::string& path, const std::string& scheme = "http") const;
    int connections() const { return accepted.load(); }

private:
    void run();
    Behaviour behaviour;
    Poco::Net::ServerSocket socket;
    std::atomic<bool> stopping{false};
    std::atomic<int> accepted{0};
    std::vector<Poco::Net::StreamSocket> held;
    std::thread thread;
};

// A TCP server on 127.0.0.1 that hands each connection, one at a time, to a
// script that writes whatever reply the test wants: cut short, dripped, never
// ending or well-formed. Sending to a client that is gone ends the script.
class ScriptedServer {
public:
    class Exchange {
    public:
        Exchange(Poco::Net::StreamSocket socket, int index, ScriptedServer& server);
        // Reads a request head and any body it announces, and records the head.
        std::string receiveRequest();
        // False once the client has gone or the server is stopping.
        bool send(const std::string& bytes);
        // Keeps the connection open, sending nothing, until the client leaves.
        void holdOpen();
        // Sends the bytes one at a time with the pause between them.
        bool drip(const std::string& bytes, std::chrono::milliseconds pause);
        const int index;

    private:
        Poco::Net::StreamSocket socket;
        ScriptedServer& server;
    };
    using Script = std::function<void(Exchange&)>;

    explicit ScriptedServer(Script script);
    ~ScriptedServer();
    std::string url(const std::string& path, const std::string& scheme = "http") const;
    std::vector<std::string> requestHeads() const;
    int connections() const { return accepted.load(); }

private:
    void run();
    Script script;
    Poco::Net::ServerSocket socket;
    std::atomic<bool> stopping{false};
    std::atomic<int> accepted{0};
    mutable std::mutex mutex;
    std::vector<std::string> heads;
    std::thread thread;
};

// A forwarding and CONNECT-tunnelling HTTP proxy on 127.0.0.1 that records each
// request line and the credentials offered; with expected credentials it turns
// away requests without them.
class TestProxy {
public:
    explicit TestProxy(std::string requiredUser = "", std::string requiredPassword = "");
    ~TestProxy();
    unsigned short port() const { return socket.address().port(); }
    std::vector<std::string> requestLines() const;
    std::vector<std::string> credentialsSeen() const;  // "user:password" or ""

private:
    void run();
    void serve(Poco::Net::StreamSocket client);
    std::string requiredCredentials;
    Poco::Net::ServerSocket socket;
    std::atomic<bool> stopping{false};
    mutable std::mutex mutex;
    std::vector<std::string> lines;
    std::vector<std::string> credentials;
    std::vector<std::thread> workers;
    std::thread thread;
};
