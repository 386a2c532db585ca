/*
 * Tests the Windows proxy settings end to end: each case is encoded as the binary registry value,
 * written for the current user and then read back through WinHTTP by the class under test. The
 * fixture saves the user's value beforehand and restores it afterwards. Because the tests change
 * real settings of the account, they must not run at the same time as others that use the same
 * value.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "proxyscout/DefaultSystemProxies.h"

using namespace proxyscout;

// The system's proxy settings on Windows: the user's connection settings, the
// binary value the system's settings dialog writes and WinHTTP reads.

namespace {

const wchar_t CONNECTIONS_KEY[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";
const wchar_t SETTINGS_VALUE[] = L"DefaultConnectionSettings";
constexpr std::uint32_t SETTINGS_VERSION = 0x46;
constexpr std::uint32_t DIRECT = 0x1;
constexpr std::uint32_t MANUAL_PROXY = 0x2;

// The parts of the binary value that the tests vary. The flags decide whether the proxy text is
// used at all.
struct Settings {
    std::uint32_t flags;
    std::string proxy;
    std::string bypass;
};

// Appends the lowest byte first whatever the machine's own byte order, so 0x46 is written as 46 00
// 00 00.
void appendNumber(std::vector<BYTE>& blob, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) blob.push_back(static_cast<BYTE>(value >> shift));
}

// The text follows its length in bytes and has no terminator; an empty text is just four zero
// bytes.
void appendText(std::vector<BYTE>& blob, const std::string& text) {
    appendNumber(blob, static_cast<std::uint32_t>(text.size()));
    blob.insert(blob.end(), text.begin(), text.end());
}

// The order of the fields is the format, so these calls cannot be rearranged. With the proxy
// "p:3128" and no bypass list, the fields take 12 + 10 + 4 + 4 = 30 bytes, and the zero padding
// brings the value to 62.
std::vector<BYTE> encoded(const Settings& settings) {
    std::vector<BYTE> blob;
    appendNumber(blob, SETTINGS_VERSION);
    appendNumber(blob, 1);  // change counter
    appendNumber(blob, settings.flags);
    appendText(blob, settings.proxy);
    appendText(blob, settings.bypass);
    appendText(blob, "");  // no configuration script
    blob.resize(blob.size() + 32, 0);
    return blob;
}

// Writes the user's connection settings for one test and puts back what was
// there before.
class SystemProxiesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Opens the key, or creates it if the user has none yet. The handle stays open for the
        // whole test, because use and TearDown both write through it.
        ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, CONNECTIONS_KEY, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr,
                                    &key, nullptr),
                  ERROR_SUCCESS);
        DWORD size = 0;
        // The first query asks only for the size, so that the buffer can be made to fit before the
        // second one fetches the data.
        if (::RegQueryValueExW(key, SETTINGS_VALUE, nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS) {
            previous.emplace(size);
            ::RegQueryValueExW(key, SETTINGS_VALUE, nullptr, nullptr, previous->data(), &size);
        }
    }
    void TearDown() override {
        // An empty optional means that the value did not exist before the test, so it is deleted
        // instead of being written back.
        if (previous) {
            ::RegSetValueExW(key, SETTINGS_VALUE, 0, REG_BINARY, previous->data(),
                             static_cast<DWORD>(previous->size()));
        } else {
            ::RegDeleteValueW(key, SETTINGS_VALUE);
        }
        ::RegCloseKey(key);
    }
    void use(const Settings& settings) {
        const std::vector<BYTE> blob = encoded(settings);
        // A failed assertion here only leaves this helper; the calling test carries on and is
        // still reported as failed.
        ASSERT_EQ(::RegSetValueExW(key, SETTINGS_VALUE, 0, REG_BINARY, blob.data(), static_cast<DWORD>(blob.size())),
                  ERROR_SUCCESS);
    }

    HKEY key = nullptr;
    std::optional<std::vector<BYTE>> previous;
};

struct SystemCase {
    Settings settings;
    std::wstring url;
    std::wstring host;
    std::wstring expected;
};

TEST_F(SystemProxiesTest, AnswersFromTheUsersManualSettings) {
    // The second row shows that a stored server counts for nothing without the MANUAL_PROXY flag.
    // Further down, "*.example" does not exclude the bare host example, and "<local>" excludes
    // intranet but not a.example, which has a dot.
    const SystemCase cases[] = {
        {{DIRECT, "", ""}, L"https://a.example/", L"a.example", L"DIRECT"},
        {{DIRECT, "p:3128", ""}, L"https://a.example/", L"a.example", L"DIRECT"},
        {{DIRECT | MANUAL_PROXY, "p:3128", ""}, L"https://a.example/", L"a.example", L"PROXY p:3128; DIRECT"},
        {{DIRECT | MANUAL_PROXY, "http=p:80;https=q:443", ""}, L"https://a.example/", L"a.example",
         L"PROXY q:443; DIRECT"},
        {{DIRECT | MANUAL_PROXY, "https=q:443", ""}, L"http://a.example/", L"a.example", L"DIRECT"},
        {{DIRECT | MANUAL_PROXY, "p:1", "*.example;x.org"}, L"https://a.example/", L"a.example", L"DIRECT"},
        {{DIRECT | MANUAL_PROXY, "p:1", "*.example"}, L"https://example/", L"example", L"PROXY p:1; DIRECT"},
        {{DIRECT | MANUAL_PROXY, "p:1", "<local>"}, L"https://intranet/", L"intranet", L"DIRECT"},
        {{DIRECT | MANUAL_PROXY, "p:1", "<local>"}, L"https://a.example/", L"a.example", L"PROXY p:1; DIRECT"},
    };
    for (const auto& c : cases) {
        use(c.settings);
        // The settings are read at each question, so the value written just above is the one being
        // tested.
        DefaultSystemProxies system;
        EXPECT_EQ(system.findProxyForURL(c.url, c.host), c.expected)
            << c.settings.proxy << " / " << c.settings.bypass << " / " << std::string(c.url.begin(), c.url.end());
    }
}

TEST_F(SystemProxiesTest, ManualServerListNamesEachScheme) {
    use({DIRECT | MANUAL_PROXY, "p:8080", ""});
    EXPECT_EQ(DefaultSystemProxies().getManualServerList(), L"http=p:8080;https=p:8080");
    // The ftp entry is not reported, and http is missing because no entry without a scheme is
    // there to stand in for it.
    use({DIRECT | MANUAL_PROXY, "ftp=f:21;https=q:3128", ""});
    EXPECT_EQ(DefaultSystemProxies().getManualServerList(), L"https=q:3128");
    use({DIRECT, "", ""});
    EXPECT_EQ(DefaultSystemProxies().getManualServerList(), L"");
    EXPECT_EQ(DefaultSystemProxies().getAutoConfigURL(), L"");
}

}  // namespace
