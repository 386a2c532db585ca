/*
 * Checks what createUrlManager() makes of its inputs and which URLs getServiceUrl() then builds
 * from them. Without arguments the manager takes environment and release from two process
 * variables; with arguments it is handed them directly, with an optional list of overrides. The
 * fixture holds a guard for each variable, and the tests that need a value set it before they
 * create the manager.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "foundation/urlmanager/UrlManager.h"
#include "vci/testsupport/ScopedEnvironmentVariable.h"

namespace fu = foundation::urlmanager;

namespace {

class UrlManagerTest : public ::testing::Test {
protected:
    vci::testsupport::ScopedEnvironmentVariable environment{fu::UrlManager::ENVIRONMENT_VARIABLE};
    vci::testsupport::ScopedEnvironmentVariable release{fu::UrlManager::RELEASE_VARIABLE};
};

TEST_F(UrlManagerTest, DefaultManagerIsProductionOfTheCurrentRelease) {
    const auto manager = fu::createUrlManager();
    EXPECT_EQ(manager->getEnvironment(), "production");
    EXPECT_EQ(manager->getRelease(), "");
    EXPECT_EQ(manager->getServiceUrl(fu::VCI), "https://vci.quillfern.com/vci/");
    // An empty release appears in the help URL as the path segment "current"; a named one such as
    // K3010d takes its place.
    EXPECT_EQ(manager->getServiceUrl(fu::CONNECTOR_HELP), "https://help.quillfern.com/connector/current/");
}

TEST_F(UrlManagerTest, DefaultManagerFollowsEnvironmentVariables) {
    environment.set("integ");
    release.set("K3010d");
    const auto manager = fu::createUrlManager();
    EXPECT_EQ(manager->getServiceUrl(fu::VCI), "https://vci-integ.quillfern.com/vci/");
    EXPECT_EQ(manager->getServiceUrl(fu::CONNECTOR_HELP), "https://help-integ.quillfern.com/connector/K3010d/");
}

TEST_F(UrlManagerTest, EmptyEnvironmentVariableMeansProduction) {
    environment.set("");
    EXPECT_EQ(fu::createUrlManager()->getEnvironment(), "production");
}

TEST_F(UrlManagerTest, OverridesWinAndMayNameEndpointsOutsideTheCatalogue) {
    // The value of the first override has an equals sign of its own, so the expected URL comes out
    // whole only if the entry is split at its first one.
    const auto manager =
        fu::createUrlManager("", "production", {fu::VCI + "=http://127.0.0.1:1/x?a=b", "notes=http://n/"});
    EXPECT_EQ(manager->getServiceUrl(fu::VCI), "http://127.0.0.1:1/x?a=b");
    EXPECT_EQ(manager->getServiceUrl("notes"), "http://n/");
    EXPECT_EQ(manager->getServiceUrl(fu::DRIVE), "https://drive.quillfern.com/");
}

TEST_F(UrlManagerTest, RefusesUnknownNames) {
    const auto manager = fu::createUrlManager("", "production");
    EXPECT_THROW(manager->getServiceUrl("nosuchservice"), fu::UnknownServiceId);
    EXPECT_THROW(fu::createUrlManager("", "staging"), fu::UnknownEnvironment);
    EXPECT_THROW(fu::createUrlManager("", "production", {"no-equals-sign"}), std::invalid_argument);
    environment.set("nowhere");
    EXPECT_THROW(fu::createUrlManager(), fu::UnknownEnvironment);
}

}  // namespace
