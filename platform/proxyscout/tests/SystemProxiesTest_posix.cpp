/*
 * Tests the environment-based proxy settings by setting real variables and comparing the answers.
 * The fixture clears the proxy variables before each test and owns one guard for each name, and
 * the table test clears them again between its rows.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "proxyscout/DefaultSystemProxies.h"
#include "vci/testsupport/ScopedEnvironmentVariable.h"

using namespace proxyscout;

// The system's proxy settings on Linux: the proxy variables of the environment.

namespace {

// Both spellings are cleared, since a value left in the surrounding environment could otherwise
// decide an answer.
const char* const PROXY_VARIABLES[] = {"https_proxy", "HTTPS_PROXY", "http_proxy", "HTTP_PROXY", "no_proxy", "NO_PROXY"};

using vci::testsupport::ScopedEnvironmentVariable;

class SystemProxiesTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : PROXY_VARIABLES) variable(name).unset();
    }
    // Every variable a test changes goes back to what it was afterwards.
    const ScopedEnvironmentVariable& variable(const std::string& name) {
        auto& known = variables[name];
        // The guard is made at the first use of a name and then reused, so it lives until the
        // fixture is destroyed at the end of the test.
        if (!known) known = std::make_unique<ScopedEnvironmentVariable>(name);
        return *known;
    }

private:
    std::map<std::string, std::unique_ptr<ScopedEnvironmentVariable>> variables;
};

struct SystemCase {
    std::map<std::string, std::string> environment;
    std::wstring url;
    std::wstring host;
    std::wstring expected;
};

TEST_F(SystemProxiesTest, AnswersFromTheProxyVariables) {
    // Among the rows, an https proxy does not serve an http URL, a socks5 proxy is ignored, and
    // "ample" does not exclude a.example. Credentials and a trailing slash pass through unchanged,
    // since the answer is not parsed at this stage.
    const SystemCase cases[] = {
        {{}, L"https://a.example/", L"a.example", L"DIRECT"},
        {{{"https_proxy", "http://p:3128"}}, L"https://a.example/", L"a.example", L"PROXY p:3128; DIRECT"},
        {{{"HTTPS_PROXY", "p:3128/"}}, L"https://a.example/", L"a.example", L"PROXY p:3128/; DIRECT"},
        {{{"https_proxy", "http://p:1"}}, L"http://a.example/", L"a.example", L"DIRECT"},
        {{{"HTTP_PROXY", "http://u:s%40@p:8"}}, L"http://a.example/", L"a.example", L"PROXY u:s%40@p:8; DIRECT"},
        {{{"https_proxy", "socks5://p:1080"}}, L"https://a.example/", L"a.example", L"DIRECT"},
        {{{"https_proxy", "p:1"}, {"no_proxy", "x.org, .example"}}, L"https://a.example/", L"a.example", L"DIRECT"},
        {{{"https_proxy", "p:1"}, {"NO_PROXY", "example:443"}}, L"https://example/", L"example", L"DIRECT"},
        {{{"https_proxy", "p:1"}, {"no_proxy", "*"}}, L"https://a.example/", L"a.example", L"DIRECT"},
        {{{"https_proxy", "p:1"}, {"no_proxy", "ample"}}, L"https://a.example/", L"a.example", L"PROXY p:1; DIRECT"},
    };
    for (const auto& c : cases) {
        // Clears what the previous row set; otherwise its no_proxy value could turn a later answer
        // into DIRECT.
        SetUp();
        for (const auto& [name, value] : c.environment) variable(name).set(value);
        DefaultSystemProxies system;
        // The URLs are plain ASCII, so copying them character by character is enough for the
        // failure message.
        EXPECT_EQ(system.findProxyForURL(c.url, c.host), c.expected) << std::string(c.url.begin(), c.url.end());
    }
}

TEST_F(SystemProxiesTest, ManualServerListLeavesCredentialsOut) {
    variable("http_proxy").set("http://user:secret@p:8080");
    // Mixes the upper-case name with a value that has no scheme, which is taken as a server just
    // as it stands.
    variable("HTTPS_PROXY").set("q:3128");
    EXPECT_EQ(DefaultSystemProxies().getManualServerList(), L"http=p:8080;https=q:3128");
}

}  // namespace
