/*
 * Runs an HTTP server on a free loopback port that either relays a request to the service or, when
 * the URI ends in the chosen file name, streams filler bytes. Relayed bodies are read whole and
 * rewritten so that links to the service lead back here. Handlers share the front's atomic byte
 * counter, which the test can read while a stream is still running.
 */
#include "LyingFront.h"

#include <chrono>
#include <sstream>
#include <vector>

#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPRequestHandlerFactory.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/HTTPServer.h>
#include <Poco/Net/HTTPServerParams.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/StreamCopier.h>
#include <Poco/URI.h>

#include "RequestForwarding.h"

namespace {

constexpr std::uint64_t ENDLESS_BOUND = 1ull << 30;
constexpr auto ENDLESS_TIME = std::chrono::minutes(2);

// Searching resumes behind the inserted text, so a `to` that contains `from` is not replaced
// again: "a" to "aa" turns "aba" into "aabaa". `from` must not be empty, or the search would not
// advance.
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

}  // namespace

class LyingFront::Handler : public Poco::Net::HTTPRequestHandler {
public:
    explicit Handler(LyingFront& front) : front(front) {}

    void handleRequest(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response) override {
        const std::string& uri = request.getURI();
        // The size check comes first because the subtraction after it would wrap around for a
        // shorter URI.
        if (uri.size() >= front.endlessFile.size() &&
            uri.compare(uri.size() - front.endlessFile.size(), front.endlessFile.size(), front.endlessFile) == 0) {
            sendEndlessly(response);
            return;
        }
        const Poco::URI service(front.serviceBaseUrl);
        Poco::Net::HTTPClientSession session(service.getHost(), service.getPort());
        Poco::Net::HTTPResponse answer;
        std::istream& in = forwardRequest(request, session, answer);
        std::string text;
        Poco::StreamCopier::copyToString(in, text);
        text = replaceAll(text, front.serviceBaseUrl, front.baseUrl());
        response.setStatus(answer.getStatus());
        response.setContentType(answer.getContentType());
        // The length is taken after the replacement, which can change it; the service's own
        // Content-Length would no longer fit.
        response.setContentLength(static_cast<std::streamsize>(text.size()));
        response.send() << text;
    }

private:
    // No length, no chunks: a body that runs until the connection closes.
    void sendEndlessly(Poco::Net::HTTPServerResponse& response) {
        response.setKeepAlive(false);
        response.setContentType("application/zip");
        std::ostream& out = response.send();
        const std::vector<char> block(64 * 1024, 'z');
        const auto until = std::chrono::steady_clock::now() + ENDLESS_TIME;
        // The counter belongs to the front, so the bound covers all endless answers together:
        // 16384 blocks of 64 KiB make 1 GiB, and a later request gets an empty body. A client that
        // hangs up makes the stream fail, which ends the loop too.
        while (out && front.endlessBytes < ENDLESS_BOUND && std::chrono::steady_clock::now() < until) {
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
            out.flush();
            if (out) front.endlessBytes += block.size();
        }
    }

    LyingFront& front;
};

class LyingFront::Factory : public Poco::Net::HTTPRequestHandlerFactory {
public:
    explicit Factory(LyingFront& front) : front(front) {}
    Poco::Net::HTTPRequestHandler* createRequestHandler(const Poco::Net::HTTPServerRequest&) override {
        return new Handler(front);
    }

private:
    LyingFront& front;
};

LyingFront::LyingFront(std::string serviceBaseUrl, std::string endlessFile)
    : serviceBaseUrl(std::move(serviceBaseUrl)), endlessFile(std::move(endlessFile)) {
    auto* params = new Poco::Net::HTTPServerParams;
    params->setKeepAlive(false);
    server = std::make_unique<Poco::Net::HTTPServer>(
        new Factory(*this), Poco::Net::ServerSocket(Poco::Net::SocketAddress("127.0.0.1", 0)), params);
    server->start();
}

// Aborts open connections, so that an endless answer does not keep running until its bound.
LyingFront::~LyingFront() { server->stopAll(true); }

std::string LyingFront::baseUrl() const { return "http://127.0.0.1:" + std::to_string(server->port()) + "/"; }
