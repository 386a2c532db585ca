/*
 * Runs the downloader against a local HTTP service that cuts package transfers short, and checks
 * that the run ends with the client's own exception and no packages folder. The service answers a
 * POST with release data whose URLs lead back to itself, serves the statement from a folder on
 * disk and counts whatever else is asked for as a package request. The release folder is written
 * and stated before the service starts, so the statement's check can pass and the run gets as far
 * as the package.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include <Poco/File.h>
#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPRequestHandlerFactory.h>
#include <Poco/Net/HTTPServer.h>
#include <Poco/Net/HTTPServerParams.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Net/ServerSocket.h>

#include "DownloaderTestSupport.h"
#include "vci/WebServiceClientException.h"
#include "vci/WebServiceClientFactory.h"
#include "vci/constants/EnvironmentVariables.h"

namespace {

// Answers the release data with one package URL on itself and a true statement
// of that package, and sends the package's head with its full length but only
// part of its bytes.
class CuttingService {
public:
    // Port 0 lets the system choose a free port, which baseUrl() reads back. The server takes
    // ownership of the factory and the parameters.
    explicit CuttingService(std::string statementFolder)
        : statementFolder(std::move(statementFolder)), server(new Factory(*this), Poco::Net::ServerSocket(Poco::Net::SocketAddress("127.0.0.1", 0)),
                 new Poco::Net::HTTPServerParams) {
        server.start();
    }
    ~CuttingService() { server.stopAll(true); }
    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(server.port()) + "/"; }
    // Atomic because handlers raise it on the server's threads while the test reads it on its own.
    std::atomic<int> packageRequests{0};

private:
    class Handler : public Poco::Net::HTTPRequestHandler {
    public:
        explicit Handler(CuttingService& owner) : owner(owner) {}
        void handleRequest(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response) override {
            if (request.getMethod() == "POST") {
                const std::string reply =
                    "<ns2:ConnectorInstallerResponse xmlns:ns2=\"urn:release\"><ns2:Installer><latestVersion>1.2.10.0</latestVersion>"
                    "<url>" + owner.baseUrl() + "installer.exe</url><statement>" + owner.baseUrl() +
                    "release-statement.json</statement></ns2:Installer><ns2:Connector><url>" +
                    owner.baseUrl() + "linux64.zip</url></ns2:Connector></ns2:ConnectorInstallerResponse>";
                response.setContentLength(static_cast<std::streamsize>(reply.size()));
                response.send() << reply;
                return;
            }
            if (request.getURI().find("release-statement") != std::string::npos) {
                // The URI starts with a slash, so it is appended to the folder as it stands.
                const std::string body = readFile(owner.statementFolder + request.getURI());
                response.setContentLength(static_cast<std::streamsize>(body.size()));
                response.send() << body;
                return;
            }
            ++owner.packageRequests;
            // The head promises 100000 bytes, the size of the archive the test writes, and 1000
            // follow, so the client is left 99000 short.
            response.setContentLength(100000);
            response.send() << std::string(1000, 'z');
        }

    private:
        CuttingService& owner;
    };
    class Factory : public Poco::Net::HTTPRequestHandlerFactory {
    public:
        explicit Factory(CuttingService& owner) : owner(owner) {}
        Poco::Net::HTTPRequestHandler* createRequestHandler(const Poco::Net::HTTPServerRequest&) override {
            return new Handler(owner);
        }

    private:
        CuttingService& owner;
    };

    std::string statementFolder;
    // Declared after the folder and the counter that handlers use, so it is destroyed before them.
    Poco::Net::HTTPServer server;
};

}  // namespace

// The failure must be the client's, which the installer reports as a lost
// connection, not a damaged package.
TEST(CutPackageDownloadTest, DroppedPackageDownloadIsAConnectionFailureNotADamagedPackage) {
    TemporaryFolder scratch;
    const std::string release = scratch.join("1.2.10.0");
    writeFile(release + "/linux64.zip", std::string(100000, 'z'));
    writeFile(release + "/installer.zip", "installer");
    TestSigner signer;
    vci::testsupport::StatementFields fields;
    fields.connectorVersion = "1.2.9.0";
    vci::testsupport::writeReleaseStatement(release, signer, fields);
    CuttingService service(release);
    ScopedEnvironmentVariable url(vci::ENV_SERVICE, service.baseUrl());
    vci::Downloader downloader(scratch.join("dl"));
    downloader.setSignatureCheck(vci::SignatureVerifier(signer.publicKeyLine()), "1.2.9.0");
    auto client = vci::WebServiceClientFactory().createWebServiceClient();

    EXPECT_THROW(downloader.downloadConnectorFiles(client), vci::WebServiceClientException);
    // One package URL was handed out, so the further requests show the downloader trying again
    // after a cut transfer.
    EXPECT_EQ(service.packageRequests.load(), 3);
    EXPECT_FALSE(Poco::File(scratch.join("dl/packages")).exists());
}
