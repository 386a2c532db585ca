#include <gtest/gtest.h>

#include "TestServers.h"
#include "vci/EnvironmentProxyType.h"
#include "vci/WebServiceClientFactory.h"
#include "vci/constants/EnvironmentVariables.h"

using vci::WebServiceClient;

namespace {

// Proxy variables as only an environment of bytes has them: the system's proxies
// are variables here (on Windows they come from WinHTTP's settings, which the
// proxy scout's own tests cover), and a value can be bytes that are not UTF-8.
class ProxyVariablesTest : public ::testing::Test {
protected:
    TemporaryFolder folder;
    TestEnvironment environment{folder};
    WebServiceClient::WebServiceResponse response;
};

TEST_F(ProxyVariablesTest, SystemProxyVariablesAreFollowedUnlessTheHostIsExempt) {
    TestProxy proxy;
    TestHttpServer secure(environment.pki().issueLoopback());
    environment.set("https_proxy", "http://127.0.0.1:" + std::to_string(proxy.port()));

    vci::WebServiceClientFactory().createWebServiceClient()->makeWebServiceTransaction(secure.url("/"), {}, "",
                                                                                       response, 0, 1, "POST");
    EXPECT_EQ(proxy.requestLines().size(), 1u);

    environment.set("no_proxy", "localhost,127.0.0.1");
    vci::WebServiceClientFactory().createWebServiceClient()->makeWebServiceTransaction(secure.url("/"), {}, "",
                                                                                       response, 0, 1, "POST");
    EXPECT_EQ(proxy.requestLines().size(), 1u);
    EXPECT_EQ(secure.requests().size(), 2u);
}

// Bytes that are not UTF-8 can only reach an environment of bytes.
TEST_F(ProxyVariablesTest, EnvironmentProxyValueThatIsNotUtf8IsRefused) {
    environment.set(vci::ENV_PROXY_HOST, "\xff");
    EXPECT_THROW(vci::EnvironmentProxyType(), std::range_error);
}

}  // namespace
