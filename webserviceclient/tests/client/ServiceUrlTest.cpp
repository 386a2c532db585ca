/*
 * Checks which service URL results from the environment and what a new client takes from it. The
 * tests set variables through the fixture's TestEnvironment and only then call into vci, so the
 * order of setting and calling is what they examine. Nothing is sent to the addresses used here.
 */
#include <gtest/gtest.h>

#include "TestServers.h"
#include "foundation/urlmanager/UrlManager.h"
#include "vci/WebServiceClientException.h"
#include "vci/WebServiceClientFactory.h"
#include "vci/constants/EnvironmentVariables.h"

namespace fu = foundation::urlmanager;

namespace {

class ServiceUrlTest : public ::testing::Test {
protected:
    // Must stay ahead of environment, whose constructor takes it.
    TemporaryFolder folder;
    TestEnvironment environment{folder};
};

TEST_F(ServiceUrlTest, ServiceUrlComesFromTheEndpointManagerOrQfVciService) {
    const struct {
        const char* wsEnv;  // nullptr: unset
        const char* service;
        const char* expected;
    } cases[] = {
        {nullptr, nullptr, "https://vci-integ.quillfern.com/vci/"},
        {"production", nullptr, "https://vci.quillfern.com/vci/"},
        {nullptr, "", "https://vci-integ.quillfern.com/vci/"},
        {nullptr, "http://127.0.0.1:8080/vci", "http://127.0.0.1:8080/vci/"},
        {"qa", "http://127.0.0.1:8080/vci/", "http://127.0.0.1:8080/vci/"},
    };
    // One environment serves all rows, so both variables are set or unset in each; otherwise a row
    // would inherit the one before.
    for (const auto& c : cases) {
        if (c.wsEnv) {
            environment.set(fu::UrlManager::ENVIRONMENT_VARIABLE, c.wsEnv);
        } else {
            environment.unset(fu::UrlManager::ENVIRONMENT_VARIABLE);
        }
        // Unset and empty both leave the endpoint manager's URL in force. A missing final slash is
        // added: /vci becomes /vci/.
        if (c.service) environment.set(vci::ENV_SERVICE, c.service); else environment.unset(vci::ENV_SERVICE);
        EXPECT_EQ(vci::getVciUrl(), c.expected);
    }
}

TEST_F(ServiceUrlTest, EndpointManagerFailuresPassEvenWithAReplacement) {
    // The replacement URL alone would do, yet the unknown name must still throw.
    environment.set(fu::UrlManager::ENVIRONMENT_VARIABLE, "nowhere");
    environment.set(vci::ENV_SERVICE, "http://127.0.0.1:1/");
    EXPECT_THROW(vci::getVciUrl(), foundation::urlmanager::UnknownEnvironment);
}

TEST_F(ServiceUrlTest, EachClientReadsTheProxyVariablesWhenMade) {
    vci::WebServiceClientFactory factory;
    environment.set(vci::ENV_PROXY_HOST, "first.example");
    auto first = factory.createWebServiceClient();
    environment.set(vci::ENV_PROXY_HOST, "second.example");
    auto second = factory.createWebServiceClient();
    // Both clients are asked after the second change, so the first must have kept its own value.
    EXPECT_NE(first, second);
    EXPECT_EQ(first->getProxySettings("https://a.example/").at(vci::WebServiceClient::proxyHostTag), "first.example");
    EXPECT_EQ(second->getProxySettings("https://a.example/").at(vci::WebServiceClient::proxyHostTag),
              "second.example");
}

TEST_F(ServiceUrlTest, TrustStoreFailurePassesOutOfTheFactory) {
    if (!trustedRootsFollowTheEnvironment()) GTEST_SKIP() << TRUSTED_ROOTS_FIXED;
    environment.set("SSL_CERT_FILE", folder.join("missing.pem"));
    EXPECT_THROW(vci::WebServiceClientFactory().createWebServiceClient(), vci::WebServiceClientException);
}

}  // namespace
