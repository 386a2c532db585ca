#include <gtest/gtest.h>

#include "TestServers.h"
#include "vci/PocoWebServiceClient.h"
#include "vci/WebServiceClientException.h"

using vci::PocoWebServiceClient;
using vci::WebServiceClient;
using vci::WebServiceClientException;

namespace {

class TlsTest : public ::testing::Test {
protected:
    TemporaryFolder folder;
    TestEnvironment environment{folder};
    WebServiceClient::WebServiceResponse response;
};

TEST_F(TlsTest, AcceptsAServerWhoseCertificateChainsToATrustedRoot) {
    if (!trustedRootsFollowTheEnvironment()) GTEST_SKIP() << TRUSTED_ROOTS_FIXED;
    TestHttpServer server(environment.pki().issueLoopback());
    server.reply("/secure", {200, {}, "secret"});
    PocoWebServiceClient client;
    for (const char* host : {"127.0.0.1", "localhost"}) {
        client.makeWebServiceTransaction(server.url("/secure", host), {}, "", response, 0, 1, "POST");
        EXPECT_EQ(response.status, 200) << host;
        EXPECT_EQ(response.body, "secret");
    }
}

TEST_F(TlsTest, RefusesServersItCannotVerifyWithoutFallingBack) {
    const struct {
        const char* what;
        TestPki::Request certificate;
        const char* host;
    } cases[] = {
        {"self-signed", {"127.0.0.1", {"IP:127.0.0.1", "DNS:localhost"}, -1, 30, true}, "127.0.0.1"},
        {"for another host", {"other.invalid", {"DNS:other.invalid"}, -1, 30, false}, "127.0.0.1"},
        {"for the name only, asked by address", {"localhost", {"DNS:localhost"}, -1, 30, false}, "127.0.0.1"},
        {"for the address only, asked by name", {"127.0.0.1", {"IP:127.0.0.1"}, -1, 30, false}, "localhost"},
        {"expired", {"127.0.0.1", {"IP:127.0.0.1", "DNS:localhost"}, -30, -1, false}, "127.0.0.1"},
    };
    PocoWebServiceClient client;
    for (const auto& c : cases) {
        TestHttpServer server(environment.pki().issue(c.certificate));
        response.status = 999;
        EXPECT_THROW(client.makeWebServiceTransaction(server.url("/", c.host), {}, "", response, 0, 3, "POST"),
                     WebServiceClientException)
            << c.what;
        EXPECT_THROW(client.downloadFile(server.url("/", c.host), {}, folder.join("f"), response, 0, 3),
                     WebServiceClientException)
            << c.what;
        EXPECT_TRUE(server.requests().empty()) << c.what;
        EXPECT_EQ(response.status, 999);
    }
}

TEST_F(TlsTest, CertificateOfTheTestCaIsNotTrustedWhenTheSystemStoreLacksIt) {
    TestHttpServer server(environment.pki().issueLoopback());
    TestPki stranger(folder.join("nocerts"));
    environment.set("SSL_CERT_FILE", stranger.getCaFile());
    PocoWebServiceClient client;
    EXPECT_THROW(client.makeWebServiceTransaction(server.url("/"), {}, "", response, 0, 1, "POST"),
                 WebServiceClientException);
}

TEST_F(TlsTest, MissingTrustedRootsFailClientCreation) {
    if (!trustedRootsFollowTheEnvironment()) GTEST_SKIP() << TRUSTED_ROOTS_FIXED;
    environment.set("SSL_CERT_FILE", folder.join("missing.pem"));
    EXPECT_THROW(PocoWebServiceClient(), WebServiceClientException);
}

}  // namespace
