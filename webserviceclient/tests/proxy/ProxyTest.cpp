#include <gtest/gtest.h>

#include <memory>

#include "TestServers.h"
#include "proxyscout/DefaultSystemProxies.h"
#include "proxyscout/ProxyProvider.h"
#include "vci/EnvironmentProxyType.h"
#include "vci/PocoWebServiceClient.h"
#include "vci/PresetProxyType.h"
#include "vci/VciLog.h"
#include "vci/WebServiceClientFactory.h"
#include "vci/constants/EnvironmentVariables.h"

using vci::EnvironmentProxyType;
using vci::PocoWebServiceClient;
using vci::PresetProxyType;
using vci::WebServiceClient;

namespace {

class ProxyTest : public ::testing::Test {
protected:
    TemporaryFolder folder;
    TestEnvironment environment{folder};
    WebServiceClient::WebServiceResponse response;
};

TEST_F(ProxyTest, PortTextIsReadUpToTheFirstNonDigit) {
    const std::pair<const char*, int> cases[] = {{"8080", 8080},   {"8080abc", 8080}, {"abc", 0},
                                                 {"", 0},          {"  42", 42},      {"+7", 7},
                                                 {"-1", -1},       {"2147483648", 0}, {"99999999999999999999", 0}};
    for (const auto& [text, port] : cases) EXPECT_EQ(EnvironmentProxyType::parsePort(text), port) << text;
}

TEST_F(ProxyTest, EnvironmentSourceNeedsAHost) {
    environment.set(vci::ENV_PROXY_USERNAME, "us\xc3\xa9r");
    environment.set(vci::ENV_PROXY_PASSWORD, "secret");
    environment.set(vci::ENV_PROXY_PORT, "3128");
    EXPECT_FALSE(EnvironmentProxyType().isConfigured());

    environment.set(vci::ENV_PROXY_HOST, "proxy.example");
    EnvironmentProxyType full;
    ASSERT_TRUE(full.isConfigured());
    const auto info = full.getProxyInfo();
    EXPECT_EQ(info.getHost(), L"proxy.example");
    EXPECT_EQ(info.getPort(), 3128);
    EXPECT_EQ(info.getUserName(), L"us\u00e9r");
    EXPECT_EQ(info.getPassword(), L"secret");

    environment.unset(vci::ENV_PROXY_USERNAME);
    environment.unset(vci::ENV_PROXY_PASSWORD);
    environment.unset(vci::ENV_PROXY_PORT);
    const auto hostOnly = EnvironmentProxyType().getProxyInfo();
    EXPECT_EQ(hostOnly.getPort(), 0);
    EXPECT_TRUE(hostOnly.getUserName().empty());
    EXPECT_TRUE(hostOnly.getPassword().empty());
}

TEST_F(ProxyTest, PresetSourceIsConfiguredOnlyWithAHost) {
    EXPECT_FALSE(PresetProxyType().isConfigured());
    PresetProxyType preset("h\xc3\xa9", 3128, "u", "p");
    EXPECT_TRUE(preset.isConfigured());
    EXPECT_EQ(preset.getProxyInfo().getHost(), L"h\u00e9");
}

TEST_F(ProxyTest, ProxySettingsReportTheFirstProxyFound) {
    auto provider = std::make_shared<proxyscout::ProxyProvider>(
        std::make_shared<proxyscout::DefaultSystemProxies>(),
        std::vector<std::shared_ptr<proxyscout::ProxyTypeIntf>>{
            std::make_shared<PresetProxyType>(), std::make_shared<PresetProxyType>("proxy.example", 3128, "u", "p")});
    PocoWebServiceClient client(provider);
    const auto settings = client.getProxySettings("https://service.example/");
    EXPECT_EQ(settings, (WebServiceClient::StringMap{{"tqf.proxyHost.override", "proxy.example"},
                                                      {"tqf.proxyPort.override", "3128"},
                                                      {"tqf.proxyUser.override", "u"},
                                                      {"tqf.proxyPassword.override", "p"}}));
    EXPECT_TRUE(PocoWebServiceClient().getProxySettings("https://service.example/").empty());
}

class EnvironmentProxyTest : public ProxyTest {
protected:
    void SetUp() override {
        environment.set(vci::ENV_PROXY_HOST, "127.0.0.1");
        environment.set(vci::ENV_PROXY_PORT, std::to_string(proxy.port()));
        environment.set(vci::ENV_PROXY_USERNAME, "agent");
        environment.set(vci::ENV_PROXY_PASSWORD, "pa:ss w0rd");
    }

    TestProxy proxy{"agent", "pa:ss w0rd"};
};

TEST_F(EnvironmentProxyTest, PlainRequestsTravelThroughTheProxyWithItsCredentials) {
    TestHttpServer plain;
    environment.set(vci::ENV_DEBUG_LOG, folder.join("client.log"));
    ASSERT_TRUE(vci::VciLog::openLog());
    auto client = vci::WebServiceClientFactory().createWebServiceClient();
    client->makeWebServiceTransaction(plain.url("/in-clear"), {}, "q=1", response, 0, 1, "GET");
    EXPECT_EQ(response.status, 200);
    vci::VciLog::closeLog();

    EXPECT_EQ(proxy.requestLines(), (std::vector<std::string>{"GET " + plain.url("/in-clear?q=1") + " HTTP/1.1"}));
    EXPECT_EQ(proxy.credentialsSeen(), (std::vector<std::string>{"agent:pa:ss w0rd"}));
    EXPECT_EQ(plain.requests().size(), 1u);

    const std::string log = readFile(folder.join("client.log"));
    EXPECT_NE(log.find("Using proxy 127.0.0.1:" + std::to_string(proxy.port()) + " as agent"), std::string::npos);
    EXPECT_EQ(log.find("w0rd"), std::string::npos);
}

TEST_F(EnvironmentProxyTest, TlsIsTunnelledThroughTheProxyWithItsCredentials) {
    if (!trustedRootsFollowTheEnvironment()) GTEST_SKIP() << TRUSTED_ROOTS_FIXED;
    TestHttpServer secure(environment.pki().issueLoopback());
    auto client = vci::WebServiceClientFactory().createWebServiceClient();
    client->makeWebServiceTransaction(secure.url("/over-tls"), {}, "tunnelled", response, 0, 1, "POST");
    EXPECT_EQ(response.status, 200);

    EXPECT_EQ(proxy.requestLines(),
              (std::vector<std::string>{"CONNECT 127.0.0.1:" + std::to_string(secure.port()) + " HTTP/1.1"}));
    EXPECT_EQ(proxy.credentialsSeen(), (std::vector<std::string>{"agent:pa:ss w0rd"}));
    ASSERT_EQ(secure.requests().size(), 1u);
    EXPECT_EQ(secure.requests()[0].body, "tunnelled");
}

}  // namespace
