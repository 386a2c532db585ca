// vci-release-service --root DIR --port N [--tls CERT KEY] [--url-host NAME] [--behind-proxy] [--pretty]
//
// Prints the port it listens on as the first line of standard output, logs one
// line per request on standard error, and runs until SIGINT or SIGTERM.

#include <csignal>
#include <iostream>
#include <memory>
#include <string>

#include <Poco/Exception.h>
#include <Poco/NumberParser.h>
#include <Poco/Net/SSLManager.h>

#include "ReleaseService.h"
#include "RequestLog.h"

namespace {

constexpr int EXIT_USAGE = 2;
constexpr int EXIT_START_FAILED = 1;
constexpr const char* USAGE =
    "usage: vci-release-service --root DIR --port N [--tls CERT KEY] [--url-host NAME] [--behind-proxy] [--pretty]";

bool parseArguments(int argc, char** argv, vci::ReleaseService::Options& options) {
    bool havePort = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const int remaining = argc - i - 1;
        if (argument == "--root" && remaining >= 1) {
            options.root = argv[++i];
        } else if (argument == "--port" && remaining >= 1) {
            unsigned port = 0;
            if (!Poco::NumberParser::tryParseUnsigned(argv[++i], port) || port > 65535) {
                return false;
            }
            options.port = static_cast<unsigned short>(port);
            havePort = true;
        } else if (argument == "--tls" && remaining >= 2) {
            options.certificateFile = argv[++i];
            options.keyFile = argv[++i];
        } else if (argument == "--url-host" && remaining >= 1) {
            options.urlHost = argv[++i];
        } else if (argument == "--behind-proxy") {
            options.behindProxy = true;
        } else if (argument == "--pretty") {
            options.pretty = true;
        } else {
            return false;
        }
    }
    return !options.root.empty() && havePort;
}

}  // namespace

int main(int argc, char** argv) {
    vci::ReleaseService::Options options;
    if (!parseArguments(argc, argv, options)) {
        std::cerr << USAGE << std::endl;
        return EXIT_USAGE;
    }

    // A client that hangs up mid-download must not end the service; the signals
    // that stop it are taken synchronously below, so no server thread gets them.
    std::signal(SIGPIPE, SIG_IGN);
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    const bool secure = !options.certificateFile.empty();
    if (secure) {
        Poco::Net::initializeSSL();
    }
    int exitCode = 0;
    {
        vci::ReleaseService service(options, std::make_shared<vci::RequestLog>(std::cerr));
        try {
            service.start();
        } catch (const Poco::Exception& e) {
            std::cerr << "Cannot start the release service: " << e.displayText() << std::endl;
            exitCode = EXIT_START_FAILED;
        } catch (const std::exception& e) {
            std::cerr << "Cannot start the release service: " << e.what() << std::endl;
            exitCode = EXIT_START_FAILED;
        }
        if (exitCode == 0) {
            std::cout << service.port() << std::endl;
            std::cerr << "Serving " << options.root << " at " << service.baseUrl() << std::endl;
            int received = 0;
            sigwait(&stopSignals, &received);
            service.stop();
        }
    }
    if (secure) {
        Poco::Net::uninitializeSSL();
    }
    return exitCode;
}
