#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

namespace Poco::Net {
class HTTPServer;
}

// A web service on 127.0.0.1 in front of another one: it passes every request on
// and its answer back, but holds the request of the given number (counting from
// 1) among those whose path begins with `heldPath` until it is let go. An
// installer asking that request is held at that point for as long as the test
// needs, its process alive and the rest of the run still to come.
class HoldingProxy {
public:
    HoldingProxy(const std::string& targetBaseUrl, const std::string& heldPath, int heldRequest);
    ~HoldingProxy();
    HoldingProxy(const HoldingProxy&) = delete;
    HoldingProxy& operator=(const HoldingProxy&) = delete;

    std::string baseUrl() const;
    // Waits until the held request has come; false when it did not within a minute.
    bool waitUntilHolding();
    // Passes the held request on, and every later one at once.
    void letGo();

    // What a request handler of the proxy asks.
    void holdIfItIsTheOne(const std::string& path);
    const std::string& targetHost() const { return host; }
    unsigned short targetPort() const { return port; }

private:
    std::string host;
    unsigned short port = 0;
    std::string heldPath;
    int heldRequest;
    std::mutex mutex;
    std::condition_variable changed;
    int seen = 0;
    bool holding = false;
    bool released = false;
    std::unique_ptr<Poco::Net::HTTPServer> server;
};
