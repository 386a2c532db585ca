#pragma once

#include <memory>
#include <string>

namespace Poco {
class ThreadPool;
namespace Net {
class HTTPServer;
}
}  // namespace Poco

namespace vci {

class RequestLog;

// The maker's web service on loopback: answers the release-data request from a
// release folder and serves the files of its releases, over HTTP or HTTPS.
class ReleaseService {
public:
    struct Options {
        std::string root;
        unsigned short port = 0;
        std::string certificateFile;  // both set: HTTPS
        std::string keyFile;
        std::string urlHost = "127.0.0.1";  // the host named in the reply's URLs
        // A reverse proxy on this machine passes the requests on: the reply's
        // URLs name the scheme and host it says the client used.
        bool behindProxy = false;
        bool pretty = false;
    };

    static constexpr const char* RELEASE_DATA_PATH = "/releasedata/VCI/latest";
    static constexpr const char* RELEASES_PATH = "/releases/";

    ReleaseService(Options options, std::shared_ptr<RequestLog> log);
    ~ReleaseService();
    ReleaseService(const ReleaseService&) = delete;
    ReleaseService& operator=(const ReleaseService&) = delete;

    void start();
    void stop();
    unsigned short port() const;
    std::string baseUrl() const;

private:
    Options options;
    std::shared_ptr<RequestLog> log;
    std::unique_ptr<Poco::ThreadPool> threads;
    std::unique_ptr<Poco::Net::HTTPServer> server;
    unsigned short boundPort = 0;
};

}  // namespace vci
