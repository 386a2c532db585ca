#include "ReleaseService.h"

#include <stdexcept>

#include <Poco/File.h>
#include <Poco/Net/Context.h>
#include <Poco/Net/HTTPServer.h>
#include <Poco/Net/HTTPServerParams.h>
#include <Poco/Net/SecureServerSocket.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/ThreadPool.h>

#include "ReleaseRequestHandler.h"
#include "RequestLog.h"

namespace vci {

namespace {

// The service is a stand-in for the maker's on this machine: it listens on
// loopback only.
constexpr const char* LISTEN_HOST = "127.0.0.1";

constexpr int MIN_THREADS = 2;
constexpr int MAX_THREADS = 64;
constexpr int MAX_QUEUED = 1024;
constexpr int MAX_REQUESTS_PER_CONNECTION = 100;

}  // namespace

ReleaseService::ReleaseService(Options options, std::shared_ptr<RequestLog> log)
    : options(std::move(options)), log(std::move(log)) {}

ReleaseService::~ReleaseService() { stop(); }

void ReleaseService::start() {
    Poco::File root(options.root);
    if (!root.exists() || !root.isDirectory()) {
        throw std::invalid_argument("Release folder not found: " + options.root);
    }
    const Poco::Net::SocketAddress address(LISTEN_HOST, options.port);
    Poco::Net::ServerSocket socket;
    if (options.certificateFile.empty()) {
        socket = Poco::Net::ServerSocket(address);
    } else {
        Poco::Net::Context::Ptr context =
            new Poco::Net::Context(Poco::Net::Context::TLS_SERVER_USE, options.keyFile, options.certificateFile, "",
                                   Poco::Net::Context::VERIFY_NONE);
        context->requireMinimumProtocol(Poco::Net::Context::PROTO_TLSV1_2);
        socket = Poco::Net::SecureServerSocket(address, 64, context);
    }
    boundPort = socket.address().port();

    // Each connection holds a thread while it is kept open: enough threads for
    // a proxy's or many installers' connections at once, a queue for the rest
    // rather than refusing them, and kept connections handed back now and then
    // so that queued ones get their turn.
    Poco::Net::HTTPServerParams::Ptr params = new Poco::Net::HTTPServerParams;
    params->setMaxThreads(MAX_THREADS);
    params->setMaxQueued(MAX_QUEUED);
    params->setMaxKeepAliveRequests(MAX_REQUESTS_PER_CONNECTION);
    threads = std::make_unique<Poco::ThreadPool>(MIN_THREADS, MAX_THREADS);
    const ReleaseRequestHandler::ReplyUrls urls{baseUrl() + std::string(RELEASES_PATH).substr(1), options.behindProxy};
    server = std::make_unique<Poco::Net::HTTPServer>(
        new ReleaseRequestHandlerFactory(options.root, urls, options.pretty, log), *threads, socket, params);
    server->start();
}

void ReleaseService::stop() {
    if (server) {
        server->stopAll(true);
        server.reset();
        threads->joinAll();
        threads.reset();
    }
}

unsigned short ReleaseService::port() const { return boundPort; }

std::string ReleaseService::baseUrl() const {
    const std::string scheme = options.certificateFile.empty() ? "http" : "https";
    return scheme + "://" + options.urlHost + ":" + std::to_string(boundPort) + "/";
}

}  // namespace vci
