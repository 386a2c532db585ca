#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "proxyscout/ProxyProvider.h"

using namespace proxyscout;

namespace {

// A source with an empty host reports itself as not configured, which lets a test place one that
// must be skipped.
class FixedSource : public ProxyTypeIntf {
public:
    FixedSource(std::wstring host, int port) : host(std::move(host)), port(port) {}
    ProxyInfo getProxyInfo() override { return ProxyInfo(host, port, L"u", L"p"); }
    bool isConfigured() override { return !host.empty(); }

private:
    std::wstring host;
    int port;
};

// Gives the same answer for any URL and keeps the host it was asked about, so a test can check
// what the provider extracted.
class FixedSystem : public SystemProxiesIntf {
public:
    explicit FixedSystem(std::wstring answer) : answer(std::move(answer)) {}
    std::wstring findProxyForURL(const std::wstring&, const std::wstring& host) override {
        lastHost = host;
        return answer;
    }
    std::wstring getAutoConfigURL() override { return {}; }
    std::wstring getAutoDetectURL() override { return {}; }
    std::wstring getManualServerList() override { return {}; }

    std::wstring answer;
    std::wstring lastHost;
};

TEST(ProxyProviderTest, ConfiguredSourcesComeFirstThenTheSystem) {
    auto system = std::make_shared<FixedSystem>(L"PROXY sys%20user:p%3Ass@sys:81; PROXY bad:port; HTTP other; DIRECT");
    ProxyProvider provider(system, {std::make_shared<FixedSource>(L"", 1), std::make_shared<FixedSource>(L"b", 2),
                                    std::make_shared<FixedSource>(L"a", 3)});
    const auto& list = provider.getProxyListForUrl(L"https://host.example:8443/path?q");
    // Two configured sources plus "sys" and "other" make four: the source with the empty host and
    // the entry with the port "port" are left out.
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(system->lastHost, L"host.example");
    EXPECT_EQ(list[0].getHost(), L"b");
    EXPECT_EQ(list[1].getHost(), L"a");
    EXPECT_EQ(list[2].getHost(), L"sys");
    EXPECT_EQ(list[2].getPort(), 81);
    EXPECT_EQ(list[2].getUserName(), L"sys user");
    EXPECT_EQ(list[2].getPassword(), L"p:ss");
    EXPECT_EQ(list[3].getHost(), L"other");
    EXPECT_EQ(list[3].getPort(), 1080);
}

TEST(ProxyProviderTest, DirectFirstMeansNoSystemProxy) {
    ProxyProvider provider(std::make_shared<FixedSystem>(L"DIRECT; PROXY p:1"), {});
    EXPECT_TRUE(provider.getProxyListForUrl(L"http://a/").empty());
    // A provider may have no system settings at all; here the null pointer and the unconfigured
    // source leave nothing to list.
    ProxyProvider unconfigured(nullptr, {std::make_shared<FixedSource>(L"", 1)});
    EXPECT_TRUE(unconfigured.getProxyListForUrl(L"http://a/").empty());
}

}  // namespace
