/*
 * Drives the downloader against local HTTP services: the check for a newer installer, the download
 * and unpacking of connector packages, the installer archive, and the refusal of what its
 * signature does not cover. The usual path is to state the releases with the test keys, start the
 * service on that folder, point ENV_SERVICE at it and give the downloader the key before its first
 * call. Tests that spoil a release do so before it is stated. Outcomes are read from return
 * values, refusal texts, files on disk and the service's log, whose request counts show what was
 * fetched again and what was reused.
 */
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <Poco/File.h>
#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPRequestHandlerFactory.h>
#include <Poco/Net/HTTPServer.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Net/ServerSocket.h>

#include "DownloaderTest.h"
#include "vci/VciLog.h"
#include "vci/WebServiceClientException.h"
#include "vci/WebServiceClientFactory.h"
#include "vci/constants/LogTexts.h"

namespace {

// A service that answers every request with one status, counting them.
class FixedStatusServer {
public:
    // The factory gets a reference to the counter, which is declared before the server and so
    // exists already. The system picks the port, as 0 is asked for.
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
            // Five is the length of the body "error"; a larger number would leave the client
            // waiting for bytes that never come.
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
            // Counted before the reply is sent, so the count is complete once the client has its
            // answer.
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

}  // namespace


TEST_F(DownloaderTest, TwoChecksSendOneRequestWithTheServicesHeaders) {
    keys.stateReleases(scratch.join("releases"));
    ReleaseServiceProcess service(scratch.join("releases"));
    ScopedEnvironmentVariable url(vci::ENV_SERVICE, service.baseUrl());
    InspectableDownloader downloader(scratch.join("dl"));
    trustReleaseKey(downloader);
    auto webClient = client();

    EXPECT_TRUE(downloader.isNewerInstallerAvailable(webClient, "1.2.3.4"));
    EXPECT_FALSE(downloader.isNewerInstallerAvailable(webClient, "2.0.0.0"));
    EXPECT_EQ("1.2.10.0", downloader.data().latestVersion);

    // The reply can arrive before its line is in the log, so the test waits for the line before
    // counting.
    ASSERT_TRUE(service.waitForLog("POST /releasedata/VCI/latest"));
    // The service refuses a request without the XML content type, the client
    // string or a well-formed body, so the 200 vouches for all three.
    EXPECT_EQ(1u, countOf(service.log(), "POST /releasedata/VCI/latest 200 "));
    EXPECT_EQ(1u, countOf(service.log(), "client=VCI lang=en_US"));
}

TEST_F(DownloaderTest, ErrorStatusEndsTheCheckAfterOneRequestAndKeepsNoData) {
    TemporaryFolder emptyReleases;
    // With no release in its folder the service has nothing to answer with and returns 404.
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
        ScopedEnvironmentVariable url(vci::ENV_SERVICE, c.baseUrl);
        // A new downloader for each status, so the empty data checked below owes nothing to the
        // case before.
        InspectableDownloader downloader(scratch.join("dl"));
        auto webClient = client();
        try {
            downloader.isNewerInstallerAvailable(webClient, "1.0.0.0");
            // Records the failure without leaving the loop, so the other status is still tried. An
            // exception of another type is not caught here and fails the test.
            ADD_FAILURE() << "no exception from " << c.baseUrl;
        } catch (const vci::WebServiceClientException& e) {
            EXPECT_EQ(c.message, e.what());
        }
        EXPECT_TRUE(downloader.data().latestVersion.empty());
        EXPECT_TRUE(downloader.data().connectorPackageUrls.empty());
    }
    ASSERT_TRUE(notFound.waitForLog("POST"));
    EXPECT_EQ(1u, countOf(notFound.log(), "POST /releasedata/VCI/latest 404"));
    // One request for the one check made: an error status is not tried again.
    EXPECT_EQ(1, failing.count());
}

// Runs once with the service's plain reply and once with --pretty, and expects the same files from
// both. The old packages folder is replaced as a whole, not merged into, while the archives and
// their signatures are removed from the root once unpacked.
TEST_F(DownloaderTest, PackagesReplaceThePackagesFolderAndLeaveOtherFilesAlone) {
    for (const bool pretty : {false, true}) {
        keys.stateReleases(scratch.join("releases"));
        ReleaseServiceProcess service(scratch.join("releases"), pretty ? std::vector<std::string>{"--pretty"}
                                                                       : std::vector<std::string>{});
        ScopedEnvironmentVariable url(vci::ENV_SERVICE, service.baseUrl());
        TemporaryFolder downloads;
        const std::string root = downloads.join("v1.0.0.0");
        writeFile(root + "/notes.zip", "not a package");
        // What a stopped run left in _temppackages must not get in the way; by the end the folder
        // is gone.
        writeFile(root + "/_temppackages/leftover.txt", "from a failed run");
        writeFile(root + "/packages/old.txt", "from an earlier run");

        InspectableDownloader downloader(root);
        trustReleaseKey(downloader);
        auto webClient = client();
        downloader.downloadConnectorFiles(webClient);

        EXPECT_EQ("platform", readFile(root + "/packages/" + PLATFORM + "/bin.txt")) << pretty;
        EXPECT_EQ("common", readFile(root + "/packages/common/props.txt"));
        EXPECT_FALSE(Poco::File(root + "/packages/old.txt").exists());
        EXPECT_FALSE(Poco::File(root + "/_temppackages").exists());
        for (const std::string archive : {"/" + PLATFORM_ARCHIVE, std::string("/common.zip")}) {
            EXPECT_FALSE(Poco::File(root + archive).exists()) << archive;
            EXPECT_FALSE(Poco::File(root + archive + ".minisig").exists()) << archive;
        }
        // Cleaning up goes by the names of the downloaded archives: a zip the downloader did not
        // fetch stays.
        EXPECT_EQ("not a package", readFile(root + "/notes.zip"));
    }
}

TEST_F(DownloaderTest, InstallerGoesToTheLatestVersionFolderOnce) {
    keys.stateReleases(scratch.join("releases"));
    ReleaseServiceProcess service(scratch.join("releases"));
    ScopedEnvironmentVariable url(vci::ENV_SERVICE, service.baseUrl());
    TemporaryFolder downloads;
    const std::string root = downloads.join("dl/v1.0.0.0");
    InspectableDownloader downloader(root);
    trustReleaseKey(downloader);
    auto webClient = client();

    const std::string expected = downloads.join("dl/v1.2.10.0/vespraconnectorinstaller.zip");
    EXPECT_EQ(expected, downloader.downloadInstaller(webClient, false));
    // Finds the archive and signature of the first call on disk and fetches neither again.
    EXPECT_EQ(expected, downloader.downloadInstaller(webClient, false));
    EXPECT_EQ(readFile(release + "/vespraconnectorinstaller.zip"), readFile(expected));
    EXPECT_EQ(in(root, INSTALLER_ARCHIVE), downloader.downloadInstaller(webClient, true));

    ASSERT_TRUE(service.waitForLog("GET /releases/1.2.10.0/vespraconnectorinstaller.zip"));
    service.stop();
    // Three calls, two fetches: the first call and the one with true, whose target folder held no
    // archive yet. The signatures are counted alike.
    EXPECT_EQ(2u, countOf(service.log(), "GET /releases/1.2.10.0/vespraconnectorinstaller.zip 200"));
    EXPECT_EQ(2u, countOf(service.log(), "GET /releases/1.2.10.0/vespraconnectorinstaller.zip.minisig 200"));
}

// Downloaders of one run given the same record ask the service once; a record
// filled from another address does not stand for this one.
TEST_F(DownloaderTest, DownloadersSharingReleaseDataAskTheServiceOnce) {
    keys.stateReleases(scratch.join("releases"));
    ReleaseServiceProcess service(scratch.join("releases"));
    auto record = std::make_shared<vci::Downloader::SharedReleaseData>();
    record->url = "http://127.0.0.1:1/releasedata/VCI/latest";
    record->data.latestVersion = "9.9.9.9";
    ScopedEnvironmentVariable url(vci::ENV_SERVICE, service.baseUrl());
    TemporaryFolder downloads;
    auto webClient = client();

    InspectableDownloader check(downloads.join("dl/v1.0.0.0"));
    trustReleaseKey(check);
    check.shareReleaseData(record);
    EXPECT_TRUE(check.isNewerInstallerAvailable(webClient, "1.2.3.4"));
    EXPECT_EQ(LATEST_VERSION, check.data().latestVersion);

    // Has no data of its own; it takes what the first downloader put into the record.
    InspectableDownloader packages(downloads.join("dl/v1.0.0.0"));
    trustReleaseKey(packages);
    packages.shareReleaseData(record);
    packages.downloadConnectorFiles(webClient);
    InspectableDownloader installer(downloads.join("dl/v1.0.0.0"));
    trustReleaseKey(installer);
    installer.shareReleaseData(record);
    EXPECT_EQ(downloads.join("dl/v1.2.10.0/vespraconnectorinstaller.zip"), installer.downloadInstaller(webClient, false));

    ASSERT_TRUE(service.waitForLog("GET /releases/1.2.10.0/vespraconnectorinstaller.zip.minisig"));
    service.stop();
    // The first downloader's request serves all three, since the record then holds data from this
    // service.
    EXPECT_EQ(1u, countOf(service.log(), "POST /releasedata/VCI/latest"));
    EXPECT_EQ(1u, countOf(service.log(), "GET /releases/1.2.10.0/" + PLATFORM_ARCHIVE + " 200"));
}

// The archive a previous installer verified is checked again and used where it
// lies; one that fails the check is left there and the archive is downloaded.
TEST_F(DownloaderTest, HandedOverInstallerArchiveIsCheckedAgainBeforeUse) {
    // The tamper function changes the handed-over copy only. The release stays genuine, so a
    // refused copy can be made up for by a download.
    const struct {
        const char* what;
        std::function<void(const std::string& archive)> tamper;
        bool used;
    } cases[] = {
        {"verified", [](const std::string&) {}, true},
        {"flipped byte", [](const std::string& a) { writeZip(a, {{"props/generated.properties", "installer.version=2"}}); },
         false},
        {"signed for another version", [&](const std::string& a) { keys.sign(a, "1.2.9.0"); }, false},
        {"no signature", [](const std::string& a) { Poco::File(a + ".minisig").remove(); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        keys.stateReleases(scratch.join("releases"));
        ReleaseServiceProcess service(scratch.join("releases"));
        ScopedEnvironmentVariable url(vci::ENV_SERVICE, service.baseUrl());
        TemporaryFolder handedOver;
        const std::string archive = handedOver.join(INSTALLER_ARCHIVE);
        Poco::File(release + "/" + INSTALLER_ARCHIVE).copyTo(archive);
        Poco::File(release + "/" + INSTALLER_ARCHIVE + ".minisig").copyTo(archive + ".minisig");
        c.tamper(archive);
        // Read after the tampering, to show later that a refused archive is neither changed nor
        // deleted.
        const std::string handedOverContent = readFile(archive);
        TemporaryFolder downloads;
        InspectableDownloader downloader(downloads.join("dl/v1.0.0.0"));
        trustReleaseKey(downloader);
        downloader.offerHandedOverArchives(handedOver.path());
        auto webClient = client();

        const std::string used = downloader.downloadInstaller(webClient, false);
        EXPECT_EQ(c.used ? archive : downloads.join("dl/v1.2.10.0/vespraconnectorinstaller.zip"), used);
        EXPECT_EQ(readFile(release + "/" + INSTALLER_ARCHIVE), readFile(used));
        EXPECT_EQ(handedOverContent, readFile(archive));
        // Closed so that its text is on disk before it is read, and opened again below for the
        // next case.
        vci::VciLog::closeLog();
        EXPECT_NE(std::string::npos, vci::testsupport::readText(logFile).find(std::string(c.used ? vci::HANDED_OVER_ARCHIVE_USED
                                                                              : vci::HANDED_OVER_ARCHIVE_REFUSED) +
                                                             archive));
        vci::VciLog::openLog();
        service.stop();
        // A copy that passed costs no download at all, a refused one costs one.
        EXPECT_EQ(c.used ? 0u : 1u, countOf(service.log(), "GET /releases/1.2.10.0/vespraconnectorinstaller.zip 200"));
    }
}

// Apart from the one without a key, the cases spoil the platform package or its signature in a way
// that some step of the check has to notice, and the reason tells which step that was. A refusal
// must leave neither file behind and the earlier packages folder untouched.
TEST_F(DownloaderTest, RefusedPackageIsDeletedAndNothingIsUnpacked) {
    const std::string signature = PLATFORM_ARCHIVE + vci::SIGNATURE_SUFFIX;
    const struct {
        const char* what;
        std::function<void(const std::string& folder)> tamper;
        std::string reason;
        bool keyed;
    } cases[] = {
        {"missing signature", [&](const std::string& f) { Poco::File(f + "/" + signature).remove(); },
         "the signature file is missing or unreadable", true},
        {"signed by another key", [&](const std::string& f) { keys.sign(f + "/" + PLATFORM_ARCHIVE, CONNECTOR_VERSION, "other"); },
         "the signature was made with another key", true},
        {"flipped byte in the archive",
         [&](const std::string& f) {
             std::string bytes = readFile(f + "/" + PLATFORM_ARCHIVE);
             // Flips the lowest bit of the middle byte, so the size stays the same and only the
             // content is wrong.
             bytes[bytes.size() / 2] ^= 0x01;
             writeFile(f + "/" + PLATFORM_ARCHIVE, bytes);
         },
         "the signature does not match the file", true},
        {"flipped byte in the trusted comment",
         [&](const std::string& f) {
             std::string text = readFile(f + "/" + signature);
             const std::size_t at = text.find(std::string("version:") + CONNECTOR_VERSION);
             text[text.find('\n', at) - 1] ^= 0x01;
             writeFile(f + "/" + signature, text);
         },
         "the trusted comment is not signed by the key", true},
        {"signature of another archive",
         [&](const std::string& f) {
             Poco::File(f + "/" + signature).remove();
             // The genuine signature of common.zip is made with the right key but over other
             // bytes. The reason names the content, not the file name, so the content is checked
             // first.
             Poco::File(f + "/common.zip.minisig").copyTo(f + "/" + signature);
         },
         "the signature does not match the file", true},
        {"package of another release", [&](const std::string& f) { keys.sign(f + "/" + PLATFORM_ARCHIVE, "1.2.8.0"); },
         "the signature is for version 1.2.8.0, not 1.2.9.0", true},
        {"delta's signature on a full package",
         [&](const std::string& f) { keys.sign(f + "/" + PLATFORM_ARCHIVE, CONNECTOR_VERSION, "release", "", "1.2.8.0"); },
         "the signature is for a delta from 1.2.8.0, not a full archive", true},
        // Without a key nothing of the release is taken: its statement is refused first.
        {"downloader without a key", [](const std::string&) {},
         std::string(vci::STATEMENT_REFUSED) + vci::STATEMENT_BAD_SIGNATURE + "no signing key is configured", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TemporaryFolder releases;
        writeRelease(releases.join(LATEST_VERSION));
        c.tamper(releases.join(LATEST_VERSION));
        // Done after the tampering, so the statement is made for the folder as it is served and a
        // keyed refusal comes from the package itself.
        keys.stateReleases(releases.path());
        ReleaseServiceProcess service(releases.path());
        ScopedEnvironmentVariable url(vci::ENV_SERVICE, service.baseUrl());
        TemporaryFolder downloads;
        const std::string root = downloads.join("v1.0.0.0");
        writeFile(root + "/packages/old.txt", "from an earlier run");

        InspectableDownloader downloader(root);
        if (c.keyed) {
            trustReleaseKey(downloader);
        }
        auto webClient = client();
        const std::string refusal = refusalOf([&] { downloader.downloadConnectorFiles(webClient); });

        const std::string prefix = "Signature check failed for ";
        const std::string refused = in(root, PLATFORM_ARCHIVE);
        // Without a key no package is reached, so the text has no file path in front.
        EXPECT_EQ(c.keyed ? prefix + refused + ": " + c.reason : c.reason, refusal);
        EXPECT_FALSE(Poco::File(refused).exists());
        EXPECT_FALSE(Poco::File(refused + vci::SIGNATURE_SUFFIX).exists());
        EXPECT_EQ("from an earlier run", readFile(root + "/packages/old.txt"));
        std::vector<std::string> packages;
        Poco::File(root + "/packages").list(packages);
        // The common archive is intact in every case and still leaves nothing here, so one refusal
        // holds back the whole set.
        EXPECT_EQ(std::vector<std::string>{"old.txt"}, packages);
        EXPECT_FALSE(Poco::File(root + "/_temppackages").exists());
    }
}

// Downloads the same release twice, once as it was signed and once with the platform archive
// signed anew under another file name.
TEST_F(DownloaderTest, DownloadOnlyRunBindsPackagesToTheirFileNamesAlone) {
    keys.stateReleases(scratch.join("releases"));
    ReleaseServiceProcess service(scratch.join("releases"));
    ScopedEnvironmentVariable url(vci::ENV_SERVICE, service.baseUrl());
    auto webClient = client();
    TemporaryFolder downloads;

    InspectableDownloader accepted(downloads.join("accepted"));
    trustReleaseKey(accepted, "");
    accepted.downloadConnectorFiles(webClient);
    EXPECT_EQ("platform", readFile(downloads.join("accepted/packages/" + PLATFORM + "/bin.txt")));

    // Key, version and bytes are right, but the signature names common.zip, so the file name is
    // all that can fail.
    keys.sign(release + "/" + PLATFORM_ARCHIVE, CONNECTOR_VERSION, "release", "common.zip");
    keys.stateReleases(scratch.join("releases"));
    InspectableDownloader refused(downloads.join("refused"));
    trustReleaseKey(refused, "");
    EXPECT_EQ("Signature check failed for " + downloads.join("refused/" + PLATFORM_ARCHIVE) +
                  ": the signature is for file common.zip, not " + PLATFORM_ARCHIVE,
              refusalOf([&] { refused.downloadConnectorFiles(webClient); }));
    EXPECT_FALSE(Poco::File(downloads.join("refused/packages")).exists());
}

TEST_F(DownloaderTest, RefusedInstallerArchiveIsDeletedAndNotHandedOut) {
    const std::string signature = std::string(INSTALLER_ARCHIVE) + vci::SIGNATURE_SUFFIX;
    const struct {
        const char* what;
        std::function<void(const std::string& folder)> tamper;
        std::string reason;
        bool keyed;
    } cases[] = {
        {"missing signature", [&](const std::string& f) { Poco::File(f + "/" + signature).remove(); },
         "the signature file is missing or unreadable", true},
        {"signed for the connector version",
         [&](const std::string& f) { keys.sign(f + "/" + INSTALLER_ARCHIVE, CONNECTOR_VERSION); },
         "the signature is for version 1.2.9.0, not 1.2.10.0", true},
        // Without a key nothing of the release is taken: its statement is refused first.
        {"downloader without a key", [](const std::string&) {},
         std::string(vci::STATEMENT_REFUSED) + vci::STATEMENT_BAD_SIGNATURE + "no signing key is configured", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TemporaryFolder releases;
        writeRelease(releases.join(LATEST_VERSION));
        c.tamper(releases.join(LATEST_VERSION));
        keys.stateReleases(releases.path());
        ReleaseServiceProcess service(releases.path());
        ScopedEnvironmentVariable url(vci::ENV_SERVICE, service.baseUrl());
        TemporaryFolder downloads;
        InspectableDownloader downloader(downloads.join("dl/v1.0.0.0"));
        if (c.keyed) {
            trustReleaseKey(downloader);
        }
        auto webClient = client();
        const std::string archive = downloads.join("dl/v1.2.10.0/") + INSTALLER_ARCHIVE;
        EXPECT_EQ(c.keyed ? "Signature check failed for " + archive + ": " + c.reason : c.reason,
                  refusalOf([&] { downloader.downloadInstaller(webClient, false); }));
        // An archive left here would be found on disk by the next call and not fetched again.
        EXPECT_FALSE(Poco::File(archive).exists());
        EXPECT_FALSE(Poco::File(archive + vci::SIGNATURE_SUFFIX).exists());
    }
}

// One downloader makes three calls: two meet a planted archive and are refused, the third finds
// the place empty and downloads the genuine one. A refusal thus costs the run one call, not the
// later ones.
TEST_F(DownloaderTest, InstallerArchiveFoundOnDiskIsCheckedAndAPlantedOneReplaced) {
    keys.stateReleases(scratch.join("releases"));
    ReleaseServiceProcess service(scratch.join("releases"));
    ScopedEnvironmentVariable url(vci::ENV_SERVICE, service.baseUrl());
    TemporaryFolder downloads;
    const std::string archive = downloads.join("dl/v1.2.10.0/") + INSTALLER_ARCHIVE;
    const std::string signature = archive + vci::SIGNATURE_SUFFIX;
    InspectableDownloader downloader(downloads.join("dl/v1.0.0.0"));
    trustReleaseKey(downloader);
    auto webClient = client();

    // Planted alone, the genuine signature fetched for it does not fit; planted
    // with a signature of its own, the key does not.
    writeFile(archive, "planted");
    EXPECT_EQ("Signature check failed for " + archive + ": the signature does not match the file",
              refusalOf([&] { downloader.downloadInstaller(webClient, false); }));
    EXPECT_FALSE(Poco::File(archive).exists());
    writeFile(archive, "planted");
    // The archive had to be planted again, as the refusal before deleted it. It is signed for the
    // right version, so the key is what fails.
    keys.sign(archive, LATEST_VERSION, "other");
    EXPECT_EQ("Signature check failed for " + archive + ": the signature was made with another key",
              refusalOf([&] { downloader.downloadInstaller(webClient, false); }));
    EXPECT_FALSE(Poco::File(signature).exists());

    EXPECT_EQ(archive, downloader.downloadInstaller(webClient, false));
    EXPECT_EQ(readFile(release + "/" + INSTALLER_ARCHIVE), readFile(archive));
}

// The reply names places outside the download folder, and both downloads have to end in an
// exception with nothing written there.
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
    TemporaryFolder downloads;
    Planted downloader(downloads.join("dl/v1.0.0.0"));
    std::shared_ptr<vci::WebServiceClient> webClient = client();
    EXPECT_THROW(downloader.downloadInstaller(webClient, false), std::runtime_error);
    EXPECT_THROW(downloader.downloadConnectorFiles(webClient), std::runtime_error);
    EXPECT_FALSE(Poco::File(downloads.join("x")).exists());
}
