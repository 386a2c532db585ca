#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace Poco::Net {
class HTTPServer;
}

// A server on 127.0.0.1 in front of the release service, for what the service
// itself never does: it forwards every request to the service and its answer
// back (with the service's address in the release data replaced by its own, so
// that the downloads come through it too), except for the file whose URL ends in
// `endlessFile`, whose body never ends. That body is bounded all the same (1 GiB,
// two minutes), so that a test whose installer does not stop ends anyway.
class LyingFront {
public:
    LyingFront(std::string serviceBaseUrl, std::string endlessFile);
    ~LyingFront();
    LyingFront(const LyingFront&) = delete;
    LyingFront& operator=(const LyingFront&) = delete;

    std::string baseUrl() const;
    std::uint64_t endlessBytesSent() const { return endlessBytes; }

private:
    class Handler;
    class Factory;

    std::string serviceBaseUrl;
    std::string endlessFile;
    std::atomic<std::uint64_t> endlessBytes{0};
    std::unique_ptr<Poco::Net::HTTPServer> server;
};
