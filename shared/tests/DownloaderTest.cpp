#include <atomic>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <Poco/File.h>
#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPRequestHandlerFactory.h>
#include <Poco/Net/HTTPServer.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Net/ServerSocket.h>

#include "DownloaderTestSupport.h"
#include "ReleaseServiceProcess.h"
#include "vci/WebServiceClientException.h"
#include "vci/WebServiceClientFactory.h"

namespace {

// A service that answers every request with one status, counting them.
class FixedStatusServer {
public:
    explicit FixedStatusServer(int status)
        : server(new Factory(status, requests), Poco::Net::ServerSocket(Poco::Net::SocketAddress("127.0.0.1", 0)),
                 new Poco::Net::HTTPServerParams) {
        server.start();
    }
    ~FixedStatusServer() { server.stopAll(true); }
    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(server.port()) + "/"; }
    int count() const { return requests; }

private:
    class Handler : public Poco::Net::HTTPRequestHandler {
    public:
        explicit Handler(int status) : status(status) {}
        void handleRequest(Poco::Net::HTTPServerRequest&, Poco::Net::HTTPServerResponse& response) override {
            response.setStatus(static_cast<Poco::Net::HTTPResponse::HTTPStatus>(status));
            response.setContentLength(5);
            response.send() << "error";
        }

    private:
        int status;
    };
    class Factory : public Poco::Net::HTTPRequestHandlerFactory {
    public:
        Factory(int status, std::atomic<int>& requests) : status(status), requests(requests) {}
        Poco::Net::HTTPRequestHandler* createRequestHandler(const Poco::Net::HTTPServerRequest&) override {
            ++requests;
            return new Handler(status);
        }

    private:
        int status;
        std::atomic<int>& requests;
    };

    std::atomic<int> requests{0};
    Poco::Net::HTTPServer server;
};

std::size_t countOf(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

}  // namespace

class DownloaderTest : public ::testing::Test {
protected:
    DownloaderTest()
        : logFile(scratch.join("vci.log")), log("QF_DEBUG_LOG", logFile),
          release(scratch.join("releases/1.2.10.0")) {
        writeZip(release + "/linux64.zip", {{"linux64/bin.txt", "platform"}, {"shared.txt", "from linux64"}});
        writeZip(release + "/common.zip", {{"common/props.txt", "common"}, {"shared.txt", "from common"}});
        writeZip(release + "/vespraconnectorinstaller.zip", {{"props/generated.properties", "installer.version=1"}});
    }

    std::shared_ptr<vci::WebServiceClient> client() { return vci::WebServiceClientFactory().createWebServiceClient(); }

    ScratchFolder scratch;
    std::string logFile;
    ScopedVariable log;
    std::string release;
};

TEST_F(DownloaderTest, TwoChecksSendOneRequestWithTheServicesHeaders) {
    ReleaseServiceProcess service(scratch.join("releases"));
    ScopedVariable url("QF_VCI_SERVICE", service.baseUrl());
    InspectableDownloader downloader(scratch.join("dl"));
    auto webClient = client();

    EXPECT_TRUE(downloader.isNewerInstallerAvailable(webClient, "1.2.3.4"));
    EXPECT_FALSE(downloader.isNewerInstallerAvailable(webClient, "2.0.0.0"));
    EXPECT_EQ("1.2.10.0", downloader.data().latestVersion);

    ASSERT_TRUE(service.waitForLog("POST /releasedata/VCI/latest"));
    // The service refuses a request without the XML content type, the client
    // string or a well-formed body, so the 200 vouches for all three.
    EXPECT_EQ(1u, countOf(service.log(), "POST /releasedata/VCI/latest 200 "));
    EXPECT_EQ(1u, countOf(service.log(), "client=VCI lang=en_US"));
}

TEST_F(DownloaderTest, ErrorStatusEndsTheCheckAfterOneRequestAndKeepsNoData) {
    ScratchFolder emptyReleases;
    ReleaseServiceProcess notFound(emptyReleases.path());
    FixedStatusServer failing(500);
    const struct {
        std::string baseUrl;
        std::string message;
    } cases[] = {
        {notFound.baseUrl(), "Call failed.  Received status code: 404"},
        {failing.baseUrl(), "Call failed.  Received status code: 500"},
    };
    for (const auto& c : cases) {
        ScopedVariable url("QF_VCI_SERVICE", c.baseUrl);
        InspectableDownloader downloader(scratch.join("dl"));
        auto webClient = client();
        try {
            downloader.isNewerInstallerAvailable(webClient, "1.0.0.0");
            ADD_FAILURE() << "no exception from " << c.baseUrl;
        } catch (const vci::WebServiceClientException& e) {
            EXPECT_EQ(c.message, e.what());
        }
        EXPECT_TRUE(downloader.data().latestVersion.empty());
        EXPECT_TRUE(downloader.data().connectorPackageUrls.empty());
    }
    ASSERT_TRUE(notFound.waitForLog("POST"));
    EXPECT_EQ(1u, countOf(notFound.log(), "POST /releasedata/VCI/latest 404"));
    EXPECT_EQ(1, failing.count());
}

TEST_F(DownloaderTest, PackagesReplaceThePackagesFolderAndLeaveOtherFilesAlone) {
    for (const bool pretty : {false, true}) {
        ReleaseServiceProcess service(scratch.join("releases"), pretty ? std::vector<std::string>{"--pretty"}
                                                                       : std::vector<std::string>{});
        ScopedVariable url("QF_VCI_SERVICE", service.baseUrl());
        ScratchFolder downloads;
        const std::string root = downloads.join("v1.0.0.0");
        writeFile(root + "/notes.zip", "not a package");
        writeFile(root + "/_temppackages/leftover.txt", "from a failed run");
        writeFile(root + "/packages/old.txt", "from an earlier run");

        InspectableDownloader downloader(root);
        auto webClient = client();
        downloader.downloadConnectorFiles(webClient);

        EXPECT_EQ("platform", readFile(root + "/packages/linux64/bin.txt")) << pretty;
        EXPECT_EQ("common", readFile(root + "/packages/common/props.txt"));
        EXPECT_FALSE(Poco::File(root + "/packages/old.txt").exists());
        EXPECT_FALSE(Poco::File(root + "/_temppackages").exists());
        EXPECT_FALSE(Poco::File(root + "/linux64.zip").exists());
        EXPECT_FALSE(Poco::File(root + "/common.zip").exists());
        EXPECT_EQ("not a package", readFile(root + "/notes.zip"));
    }
}

TEST_F(DownloaderTest, InstallerGoesToTheLatestVersionFolderOnce) {
    ReleaseServiceProcess service(scratch.join("releases"));
    ScopedVariable url("QF_VCI_SERVICE", service.baseUrl());
    ScratchFolder downloads;
    const std::string root = downloads.join("dl/v1.0.0.0");
    InspectableDownloader downloader(root);
    auto webClient = client();

    const std::string expected = downloads.join("dl/v1.2.10.0/vespraconnectorinstaller.zip");
    EXPECT_EQ(expected, downloader.downloadInstaller(webClient, false));
    EXPECT_EQ(expected, downloader.downloadInstaller(webClient, false));
    EXPECT_EQ(readFile(release + "/vespraconnectorinstaller.zip"), readFile(expected));
    EXPECT_EQ(root + "/vespraconnectorinstaller.zip", downloader.downloadInstaller(webClient, true));

    ASSERT_TRUE(service.waitForLog("GET /releases/1.2.10.0/vespraconnectorinstaller.zip"));
    service.stop();
    EXPECT_EQ(2u, countOf(service.log(), "GET /releases/1.2.10.0/vespraconnectorinstaller.zip 200"));
}

TEST_F(DownloaderTest, FoldersInTheSharedTemporaryDirectoryAreTheUsersOwn) {
    ScratchFolder downloads;
    const std::string root = downloads.join("made/v1.0.0.0");
    InspectableDownloader downloader(root);
    ScratchFolder emptyReleases;
    ReleaseServiceProcess service(emptyReleases.path());
    ScopedVariable url("QF_VCI_SERVICE", service.baseUrl());
    auto webClient = client();
    // The folders are made before the service is asked, so they exist even
    // though this service has no release to offer.
    EXPECT_THROW(downloader.downloadConnectorFiles(webClient), vci::WebServiceClientException);
    for (const std::string folder : {downloads.join("made"), root}) {
        struct stat status {};
        ASSERT_EQ(0, ::lstat(folder.c_str(), &status)) << folder;
        EXPECT_EQ(0700u, status.st_mode & 0777u) << folder;
    }

    if (::geteuid() != 0) {
        GTEST_SKIP() << "making a folder that belongs to another user needs root";
    }
    const std::string planted = downloads.join("planted");
    Poco::File(planted).createDirectories();
    ASSERT_EQ(0, ::chown(planted.c_str(), 65534, 65534));
    InspectableDownloader refused(planted + "/v1.0.0.0");
    EXPECT_THROW(refused.downloadConnectorFiles(webClient), Poco::FileAccessDeniedException);
    EXPECT_FALSE(Poco::File(planted + "/v1.0.0.0").exists());
}

TEST_F(DownloaderTest, ReleaseDataThatWouldLeaveTheDownloadFolderIsRefused) {
    class Planted : public InspectableDownloader {
    public:
        using InspectableDownloader::InspectableDownloader;

    protected:
        std::string getReleaseData(std::shared_ptr<vci::WebServiceClient>&) override {
            return "<ns2:ConnectorInstallerResponse xmlns:ns2=\"urn:x\"><ns2:Installer><latestVersion>1/../../x"
                   "</latestVersion><url>http://127.0.0.1:1/installer.exe</url></ns2:Installer><ns2:Connector>"
                   "<url>http://127.0.0.1:1/..</url></ns2:Connector></ns2:ConnectorInstallerResponse>";
        }
    };
    ScratchFolder downloads;
    Planted downloader(downloads.join("dl/v1.0.0.0"));
    std::shared_ptr<vci::WebServiceClient> webClient = client();
    EXPECT_THROW(downloader.downloadInstaller(webClient, false), std::runtime_error);
    EXPECT_THROW(downloader.downloadConnectorFiles(webClient), std::runtime_error);
    EXPECT_FALSE(Poco::File(downloads.join("x")).exists());
}
