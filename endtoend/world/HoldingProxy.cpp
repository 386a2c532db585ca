/*
 * Runs an HTTP server on a free loopback port that relays requests to a target server and can
 * stall one of them on the way. Handlers run on server threads and block inside the proxy object,
 * whose mutex guards the counter and flags they share with the test's thread. The usual order is
 * waitUntilHolding(), the test's own steps, then letGo().
 */
#include "HoldingProxy.h"

#include <chrono>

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

// No request waits longer than this, so that a test that fails before it lets
// go still ends.
constexpr auto LONGEST_HOLD = std::chrono::seconds(120);

class Forwarder : public Poco::Net::HTTPRequestHandler {
public:
    explicit Forwarder(HoldingProxy& proxy) : proxy(proxy) {}

    void handleRequest(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response) override {
        // Holding comes before the target is contacted, so the target sees nothing of a held
        // request until it goes on.
        proxy.holdIfItIsTheOne(Poco::URI(request.getURI()).getPath());
        Poco::Net::HTTPClientSession session(proxy.targetHost(), proxy.targetPort());
        Poco::Net::HTTPResponse answer;
        std::istream& answerBody = forwardRequest(request, session, answer);
        response.setStatusAndReason(answer.getStatus(), answer.getReason());
        for (const auto& [name, value] : answer) {
            if (name != "Connection" && name != "Transfer-Encoding") response.set(name, value);
        }
        // The body was unchunked while being read, so without a length it needs chunks of its own
        // to mark its end.
        if (!answer.hasContentLength()) response.setChunkedTransferEncoding(true);
        Poco::StreamCopier::copyStream(answerBody, response.send());
    }

private:
    HoldingProxy& proxy;
};

class Factory : public Poco::Net::HTTPRequestHandlerFactory {
public:
    explicit Factory(HoldingProxy& proxy) : proxy(proxy) {}
    Poco::Net::HTTPRequestHandler* createRequestHandler(const Poco::Net::HTTPServerRequest&) override {
        return new Forwarder(proxy);
    }

private:
    HoldingProxy& proxy;
};

}  // namespace

HoldingProxy::HoldingProxy(const std::string& targetBaseUrl, const std::string& heldPath, int heldRequest)
    : heldPath(heldPath), heldRequest(heldRequest) {
    const Poco::URI target(targetBaseUrl);
    host = target.getHost();
    port = target.getPort();
    // The server takes over the factory and shares the parameters by reference count.
    auto* parameters = new Poco::Net::HTTPServerParams;
    parameters->setMaxThreads(8);
    server = std::make_unique<Poco::Net::HTTPServer>(new Factory(*this),
                                                     Poco::Net::ServerSocket(Poco::Net::SocketAddress("127.0.0.1", 0)),
                                                     parameters);
    server->start();
}

HoldingProxy::~HoldingProxy() {
    // Wakes a handler still waiting, which would otherwise go on using this object for up to
    // LONGEST_HOLD.
    letGo();
    server->stopAll(true);
}

std::string HoldingProxy::baseUrl() const { return "http://127.0.0.1:" + std::to_string(server->port()) + "/"; }

void HoldingProxy::holdIfItIsTheOne(const std::string& path) {
    std::unique_lock<std::mutex> lock(mutex);
    // Only matching paths raise `seen`: with heldPath "/data" and heldRequest 2, the requests
    // /data, /other, /data leave it at 1, 1, 2, and the third is held.
    if (path.rfind(heldPath, 0) != 0 || ++seen != heldRequest) return;
    holding = true;
    changed.notify_all();
    // Waiting gives up the mutex, so other requests and letGo() get through meanwhile.
    changed.wait_for(lock, LONGEST_HOLD, [this] { return released; });
}

bool HoldingProxy::waitUntilHolding() {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(60), [this] { return holding; });
}

void HoldingProxy::letGo() {
    std::lock_guard<std::mutex> lock(mutex);
    released = true;
    changed.notify_all();
}
