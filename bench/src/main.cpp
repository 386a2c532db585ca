// vci-bench unpack DEST OUTER_ARCHIVE...
//     the connector packages as an installation unpacks them: each package into
//     DEST/packages, then every connector archive found there into DEST/connector
// vci-bench verify PUBLIC_KEY ARCHIVE SIGNATURE FILE_NAME VERSION
//     the signature check made before anything downloaded is used
// vci-bench download URL DEST
//     one download as the installer makes it (attempts, time-outs, trust store)
//
// Ends with 0 when the step succeeded, 1 with the reason on standard error
// otherwise, 2 on wrong arguments.

#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include <Poco/File.h>

#include "vci/Extractor.h"
#include "vci/SignatureVerifier.h"
#include "vci/WebServiceClient.h"
#include "vci/WebServiceClientFactory.h"

namespace {

constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;
// What the installer gives each download: the library's default time-out, three attempts.
constexpr int DOWNLOAD_TIMEOUT = 0;
constexpr int DOWNLOAD_ATTEMPTS = 3;
constexpr int HTTP_OK = 200;

void unpack(const std::string& destination, const std::vector<std::string>& packages) {
    const std::string packagesFolder = destination + "/packages";
    const std::string connectorFolder = destination + "/connector";
    Poco::File(packagesFolder).createDirectories();
    vci::Extractor extractor;
    for (const std::string& package : packages) {
        if (!extractor.unzipFile(package, packagesFolder)) throw std::runtime_error("not a zip archive: " + package);
    }
    extractor.extractAllArchives(packagesFolder, connectorFolder);
}

void download(const std::string& url, const std::string& destination) {
    auto client = vci::WebServiceClientFactory().createWebServiceClient();
    vci::WebServiceClient::WebServiceResponse response;
    client->downloadFile(url, {}, destination, response, DOWNLOAD_TIMEOUT, DOWNLOAD_ATTEMPTS);
    if (response.status != HTTP_OK) throw std::runtime_error("HTTP status " + std::to_string(response.status));
}

int usage() {
    std::cerr << "usage: vci-bench unpack DEST OUTER_ARCHIVE...\n"
                 "       vci-bench verify PUBLIC_KEY ARCHIVE SIGNATURE FILE_NAME VERSION\n"
                 "       vci-bench download URL DEST\n";
    return EXIT_USAGE;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const std::string step = arguments.empty() ? "" : arguments[0];
    try {
        if (step == "unpack" && arguments.size() >= 3) {
            unpack(arguments[1], {arguments.begin() + 2, arguments.end()});
        } else if (step == "verify" && arguments.size() == 6) {
            vci::SignatureVerifier(arguments[1]).verify(arguments[2], arguments[3], arguments[4], arguments[5]);
        } else if (step == "download" && arguments.size() == 3) {
            download(arguments[1], arguments[2]);
        } else {
            return usage();
        }
    } catch (const std::exception& error) {
        std::cerr << "vci-bench " << step << ": " << error.what() << std::endl;
        return EXIT_FAILED;
    }
    return 0;
}
