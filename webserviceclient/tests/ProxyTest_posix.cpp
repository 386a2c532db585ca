#include <gtest/gtest.h>

#include "TestServers.h"
#include "vci/WebServiceClientFactory.h"

using vci::WebServiceClient;

namespace {

// The system's proxies are the proxy variables here; on Windows they come from
// WinHTTP's settings, which the proxy scout's own tests cover.
class SystemProxyTest : public ::testing::Test {
protected:
    TemporaryFolder folder;
    TestEnvironment environment{folder};
    WebServiceClient::WebServiceResponse response;
};

TEST_F(SystemProxyTest, SystemProxyVariablesAreFollowedUnlessTheHostIsExempt) {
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

}  // namespace
