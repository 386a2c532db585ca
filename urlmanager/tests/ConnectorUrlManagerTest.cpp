#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "EndpointSelector.h"
#include "vci/testsupport/ScopedEnvironmentVariable.h"
#include "vespraconnector/urlmanager/ConnectorUrlManager.h"

namespace fu = foundation::urlmanager;
namespace vu = vespraconnector::urlmanager;

namespace {

class ConnectorUrlManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        environment.unset();
        release.unset();
    }
    const vci::testsupport::ScopedEnvironmentVariable& variable(const std::string& name) const {
        return name == fu::UrlManager::ENVIRONMENT_VARIABLE ? environment : release;
    }
    vci::testsupport::ScopedEnvironmentVariable environment{fu::UrlManager::ENVIRONMENT_VARIABLE};
    vci::testsupport::ScopedEnvironmentVariable release{fu::UrlManager::RELEASE_VARIABLE};
};

TEST_F(ConnectorUrlManagerTest, EndpointNamesAreSeventeenInByteOrderOnEveryCall) {
    const auto names = vu::getVPCEndpointNames();
    EXPECT_EQ(names.size(), 17u);
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    // All four slots exist before the threads start, so the references they hold stay valid. Each
    // thread writes only its own slot, and the slots are read after the joins, so no lock is
    // needed.
    std::vector<std::vector<std::string>> seen(4);
    std::vector<std::thread> threads;
    for (auto& result : seen) threads.emplace_back([&result] { result = vu::getVPCEndpointNames(); });
    for (auto& thread : threads) thread.join();
    for (const auto& result : seen) EXPECT_EQ(result, names);
}

TEST_F(ConnectorUrlManagerTest, EnvironmentVariablesHandTheChoiceToTheBaseLibrary) {
    const std::vector<std::pair<const char*, const char*>> cases = {
        {fu::UrlManager::ENVIRONMENT_VARIABLE, "production"},
        {fu::UrlManager::ENVIRONMENT_VARIABLE, "integ"},
        {fu::UrlManager::ENVIRONMENT_VARIABLE, ""},
        {fu::UrlManager::RELEASE_VARIABLE, "K3010d"}};
    for (const auto& [name, value] : cases) {
        SetUp();
        variable(name).set(value);
        // Windows' C runtime drops a variable set to the empty text inside the
        // process; one inherited empty is seen, but a test cannot make one here.
        if (std::getenv(name) == nullptr) continue;
        const auto manager = vu::createUrlManager();
        const auto expected = fu::createUrlManager();
        EXPECT_TRUE(manager->getOverrides().empty()) << name << "=" << value;
        EXPECT_EQ(manager->getEnvironment(), expected->getEnvironment());
        EXPECT_EQ(manager->getRelease(), expected->getRelease());
        EXPECT_EQ(manager->getServiceUrl(fu::VCI), expected->getServiceUrl(fu::VCI));
    }
}

// Relies on the linked library's default differing from production in at least one endpoint's URL;
// if all matched, select() would return a plain manager without overrides.
TEST_F(ConnectorUrlManagerTest, WithoutVariablesEveryEndpointIsOverridden) {
    const auto manager = vu::createUrlManager();
    EXPECT_EQ(manager->getRelease(), "");
    EXPECT_EQ(manager->getEnvironment(), "production");
    EXPECT_EQ(manager->getOverrides().size(), 17u);
    // These two are made with the release the selector resolves with, while the manager under test
    // reports an empty release.
    const auto production = fu::createUrlManager("K3010d", "production");
    const auto integ = fu::createUrlManager("K3010d", "integ");
    EXPECT_EQ(manager->getServiceUrl(fu::VCI), integ->getServiceUrl(fu::VCI));
    EXPECT_EQ(manager->getServiceUrl(fu::CONNECTOR_CONFIG), integ->getServiceUrl(fu::CONNECTOR_CONFIG));
    EXPECT_EQ(manager->getServiceUrl(fu::CONNECTOR_HELP), production->getServiceUrl(fu::CONNECTOR_HELP));
    EXPECT_EQ(manager->getServiceUrl(fu::MESSAGING_BROKER_WEBSOCKET),
              production->getServiceUrl(fu::MESSAGING_BROKER_WEBSOCKET));
    EXPECT_EQ(manager->getServiceUrl("vpcinternalreleasenotes"), VCI_RELEASE_NOTES_URL);
    EXPECT_EQ(std::string(VCI_RELEASE_NOTES_URL).rfind("http://", 0), 0u);
    EXPECT_NE(std::string(VCI_RELEASE_NOTES_URL).find("/dev/ltc/storage/vpc-internal-release-changelog.html"),
              std::string::npos);
}

// Base managers whose default already answers production addresses, and a
// record of which way the result was made.
struct RecordingBase {
    std::string defaultEnvironment = "production";
    std::string defaultRelease = "K3010d";
    std::vector<std::string> calls;

    // The lambdas keep a pointer to this object, so it must outlive any selector that uses them.
    // They read the default release and environment when called, not when the library is built.
    vu::EndpointSelector::BaseLibrary library() {
        vu::EndpointSelector::BaseLibrary base;
        base.createDefault = [this] {
            calls.push_back("default");
            return fu::createUrlManager(defaultRelease, defaultEnvironment);
        };
        base.create = [this](const std::string& release, const std::string& environment) {
            calls.push_back(release + "/" + environment);
            return fu::createUrlManager(release, environment);
        };
        base.createWithOverrides = [this](const std::string& release, const std::string& environment,
                                          const std::vector<std::string>& overrides) {
            calls.push_back("overrides");
            return fu::createUrlManager(release, environment, overrides);
        };
        return base;
    }
};

TEST_F(ConnectorUrlManagerTest, DefaultMatchingProductionGivesAPlainManager) {
    RecordingBase base;
    // The selector is a temporary that is gone after this statement; the returned manager has its
    // own owner and stays usable.
    const auto manager = vu::EndpointSelector(base.library()).select();
    EXPECT_TRUE(manager->getOverrides().empty());
    // The first two managers serve the comparison and the last is the result. No integ manager
    // appears, because nothing had to be resolved for overrides.
    EXPECT_EQ(base.calls, (std::vector<std::string>{"default", "K3010d/production", "default"}));
}

TEST_F(ConnectorUrlManagerTest, OneDifferingEndpointGivesOverrides) {
    RecordingBase base;
    // With an empty release the default manager's URLs no longer all match those of K3010d, which
    // sends select() down the override path.
    base.defaultRelease = "";
    const auto manager = vu::EndpointSelector(base.library()).select();
    EXPECT_EQ(manager->getOverrides().size(), 17u);
    // Production appears once because the manager made for the comparison is used again for
    // resolving; integ follows only when an entry asks for it.
    EXPECT_EQ(base.calls,
              (std::vector<std::string>{"default", "K3010d/production", "K3010d/integ", "overrides"}));
}

TEST_F(ConnectorUrlManagerTest, OverriddenSelectionMakesOnlyTheReturnedManager) {
    release.set("K3010d");
    RecordingBase base;
    vu::EndpointSelector(base.library()).select();
    // A single call shows that the comparison was left out altogether.
    EXPECT_EQ(base.calls, (std::vector<std::string>{"default"}));
}

TEST_F(ConnectorUrlManagerTest, BaseLibraryFailuresReachTheCaller) {
    RecordingBase base;
    base.defaultRelease = "";
    auto library = base.library();
    // Only this factory fails; the default one still works. It is first called for the production
    // manager, before the loop that catches UnknownServiceId, so the exception passes through
    // select() unchanged.
    library.create = [](const std::string&, const std::string&) -> vu::EndpointSelector::Manager {
        throw fu::UnknownEnvironment("integ");
    };
    EXPECT_THROW(vu::EndpointSelector(library).select(), fu::UnknownEnvironment);
}

}  // namespace
