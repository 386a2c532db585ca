#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <Poco/File.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/StreamCopier.h>

#include "vci/testsupport/NginxFront.h"
#include "vci/testsupport/ReleaseServiceProcess.h"
#include "vci/testsupport/TemporaryFolder.h"

using vci::testsupport::NginxFront;
using vci::testsupport::ReleaseServiceProcess;
using vci::testsupport::TemporaryFolder;

namespace {

constexpr const char* IMMUTABLE = "public, max-age=31536000, immutable";
constexpr const char* SHORT_LIVED = "public, max-age=60, must-revalidate";
const std::string PACKAGE = "0123456789abcdefghijklmnopqrstuvwxyz";

struct Answer {
    int status = 0;
    std::map<std::string, std::string> headers;
    std::string body;
    std::string header(const std::string& name) const {
        const auto found = headers.find(name);
        return found == headers.end() ? std::string() : found->second;
    }
};

Answer ask(unsigned short port, const std::string& method, const std::string& uri,
           const std::map<std::string, std::string>& headers = {}, const std::string& body = "") {
    Poco::Net::HTTPClientSession session("127.0.0.1", port);
    Poco::Net::HTTPRequest request(method, uri, Poco::Net::HTTPMessage::HTTP_1_1);
    for (const auto& [name, value] : headers) request.set(name, value);
    request.setContentLength64(static_cast<Poco::Int64>(body.size()));
    session.sendRequest(request) << body;
    Poco::Net::HTTPResponse response;
    std::istream& in = session.receiveResponse(response);
    Answer answer;
    answer.status = response.getStatus();
    for (const auto& [name, value] : response) answer.headers[name] = value;
    Poco::StreamCopier::copyToString(in, answer.body);
    return answer;
}

void write(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

}  // namespace

// nginx with the shipped configuration in front of the release service, over a
// release folder with a package, its signature, a release statement and what
// must not be served.
class NginxConfigTest : public ::testing::Test {
protected:
    NginxConfigTest() : root(folder.makeFolder("releases")) {
        const std::string release = folder.makeFolder("releases/1.2.0.0");
        for (const std::string file : {"vespraconnectorinstaller.zip", "common.zip", "linux64.zip"}) {
            write(release + "/" + file, PACKAGE);
        }
        write(release + "/linux64.zip.minisig", "signature");
        write(release + "/release-statement.json", "{}");
        write(release + "/release-statement.json.minisig", "statement signature");
        write(release + "/.hidden", "hidden");
        write(root + "/outside.zip", "not in a version folder");
        write(folder.path() + "/secret.txt", "secret");
        ::symlink((folder.path() + "/secret.txt").c_str(), (release + "/link.zip").c_str());
    }

    void SetUp() override { ASSERT_TRUE(NginxFront::installed()) << "scripts/setup-deps.sh installs nginx"; }

    TemporaryFolder folder;
    std::string root;
};

TEST_F(NginxConfigTest, ServesVersionedFilesForeverTheStatementBrieflyAndNothingElse) {
    ReleaseServiceProcess service(root, {"--behind-proxy"});
    NginxFront nginx(root, service.port());
    const std::string file = "/releases/1.2.0.0/linux64.zip";

    const Answer whole = ask(nginx.port(), "GET", file);
    EXPECT_EQ(whole.status, 200);
    EXPECT_EQ(whole.body, PACKAGE);
    EXPECT_EQ(whole.header("Cache-Control"), IMMUTABLE);
    EXPECT_EQ(whole.header("Content-Type"), "application/zip");
    EXPECT_EQ(whole.header("Accept-Ranges"), "bytes");
    const std::string tag = whole.header("ETag");
    ASSERT_FALSE(tag.empty());

    // A resumed download: the rest of the same file, or the whole file once it changed.
    const Answer rest = ask(nginx.port(), "GET", file, {{"Range", "bytes=10-"}, {"If-Range", tag}});
    EXPECT_EQ(rest.status, 206);
    EXPECT_EQ(rest.body, PACKAGE.substr(10));
    EXPECT_EQ(rest.header("Content-Range"), "bytes 10-35/36");
    const Answer changed = ask(nginx.port(), "GET", file, {{"Range", "bytes=10-"}, {"If-Range", "\"other\""}});
    EXPECT_EQ(changed.status, 200);
    EXPECT_EQ(changed.body, PACKAGE);
    EXPECT_EQ(ask(nginx.port(), "GET", file, {{"If-None-Match", tag}}).status, 304);
    EXPECT_EQ(ask(nginx.port(), "GET", "/releases/1.2.0.0/linux64.zip.minisig").header("Cache-Control"), IMMUTABLE);

    for (const std::string statement : {"release-statement.json", "release-statement.json.minisig"}) {
        const Answer answer = ask(nginx.port(), "GET", "/releases/1.2.0.0/" + statement);
        EXPECT_EQ(answer.status, 200) << statement;
        EXPECT_EQ(answer.header("Cache-Control"), SHORT_LIVED) << statement;
    }

    for (const std::string refused : {"/releases/1.2.0.0/link.zip", "/releases/1.2.0.0/.hidden", "/releases/outside.zip",
                                      "/releases/1.2.0.0/", "/releases/1.2.0.0/../../secret.txt",
                                      "/releases/1.2.0.0/%2e%2e/%2e%2e/secret.txt", "/releases/1.2/linux64.zip",
                                      "/secret.txt", "/"}) {
        const Answer answer = ask(nginx.port(), "GET", refused);
        EXPECT_GE(answer.status, 400) << refused;
        EXPECT_LT(answer.status, 500) << refused;
        EXPECT_EQ(answer.body.find("secret"), std::string::npos) << refused;
        // A refusal is not kept by caches for a year.
        EXPECT_EQ(answer.header("Cache-Control"), "") << refused;
    }
}

TEST_F(NginxConfigTest, PassesTheReleaseDataRequestOnWithItsOwnAddressInTheAnswer) {
    ReleaseServiceProcess service(root, {"--behind-proxy"});
    NginxFront nginx(root, service.port());
    const std::string request =
        "<ns:ConnectorInstallerRequest xmlns:ns=\"com.quillfern.vci.releasedata\"><artifactName>vespraconnector"
        "</artifactName><os>linux64</os><installerName>vespraconnector</installerName><installerExtension>installer"
        "</installerExtension></ns:ConnectorInstallerRequest>";
    const std::map<std::string, std::string> headers{{"Content-Type", "application/xml"}, {"x-qf-clientstring", "VCI"}};

    const Answer answer = ask(nginx.port(), "POST", "/releasedata/VCI/latest", headers, request);
    ASSERT_EQ(answer.status, 200) << answer.body;
    EXPECT_EQ(answer.header("Cache-Control"), "no-store");
    EXPECT_NE(answer.body.find("<url>" + nginx.baseUrl() + "releases/1.2.0.0/linux64.zip</url>"), std::string::npos)
        << answer.body;
    EXPECT_EQ(answer.body.find(std::to_string(service.port())), std::string::npos) << answer.body;
    // A scheme a client makes up does not reach the service: nginx sets its own.
    std::map<std::string, std::string> spoofed = headers;
    spoofed["X-Forwarded-Proto"] = "https";
    const Answer kept = ask(nginx.port(), "POST", "/releasedata/VCI/latest", spoofed, request);
    EXPECT_NE(kept.body.find("<url>http://127.0.0.1:"), std::string::npos) << kept.body;
    ASSERT_TRUE(service.waitForLog("POST /releasedata/VCI/latest 200"));
}

TEST_F(NginxConfigTest, StopEndsTheMasterAndItsWorkers) {
    ReleaseServiceProcess service(root, {"--behind-proxy"});
    NginxFront nginx(root, service.port());
    const int group = nginx.pid();
    ASSERT_GT(group, 0);
    EXPECT_EQ(ask(nginx.port(), "GET", "/releases/1.2.0.0/common.zip").status, 200);
    EXPECT_TRUE(nginx.stop());
    EXPECT_EQ(::kill(-group, 0), -1);
    EXPECT_EQ(errno, ESRCH);
}
