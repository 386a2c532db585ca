/*
 * Runs the framework against real bundle libraries, from installing and starting them to using the
 * services they register. The fixture supplies a started framework, a greeter whose framework is
 * already gone, and a check on failure messages. Much of what is tested is lifetime: which handles
 * keep a framework alive, and what survives its end.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "bundles/Greeter.h"
#include "servicefw/ServiceFramework.h"

using servicefwtest::IGreeter;

namespace {

// Builds the exact text passed to InstallBundles, which the failure tests then search for in the
// messages.
std::string bundlePath(const std::string& name) {
    return std::string(SERVICEFW_TEST_BUNDLE_DIR) + "/" + SERVICEFW_TEST_BUNDLE_PREFIX + name +
           SERVICEFW_TEST_BUNDLE_SUFFIX;
}

class ServiceFrameworkTest : public ::testing::Test {
protected:
    servicefw::Framework startedFramework() {
        auto framework = servicefw::FrameworkFactory().NewFramework(
            {{servicefw::Constants::FRAMEWORK_STORAGE, ::testing::TempDir()}});
        framework.Start();
        return framework;
    }

    // Returns only the service: the framework, context and bundle handles are locals and end with
    // the call. The framework is therefore destroyed without Stop being run.
    std::shared_ptr<IGreeter> loadGreeter() {
        auto framework = startedFramework();
        auto context = framework.GetBundleContext();
        for (auto& bundle : context.InstallBundles(bundlePath("greeterbundle"))) {
            bundle.Start();
        }
        return context.GetService(context.GetServiceReference<IGreeter>());
    }

    // Requires both texts in the message, so a failure of the right type but for another reason
    // does not pass. An exception of another type is not caught here and fails the test.
    void expectFailureNaming(const std::string& location, const std::function<void()>& action,
                             const std::string& detail) {
        try {
            action();
            FAIL() << "no exception for " << location;
        } catch (const servicefw::FrameworkException& e) {
            EXPECT_NE(std::string(e.what()).find(location), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(detail), std::string::npos) << e.what();
        }
    }
};

TEST_F(ServiceFrameworkTest, IdentifiesInterfacesByFullyQualifiedTypeName) {
    EXPECT_EQ(servicefw::ServiceInterfaceId<IGreeter>(), "servicefwtest::IGreeter");
}

TEST_F(ServiceFrameworkTest, LoadsBundleAndServiceOutlivesItsFramework) {
    // The framework handles are gone once loadGreeter returns; the service must
    // still run code from the bundle's library.
    auto greeter = loadGreeter();
    ASSERT_TRUE(greeter);
    EXPECT_EQ(greeter->greet(), "hello from the bundle");
}

TEST_F(ServiceFrameworkTest, EachFrameworkMakesItsOwnServiceObject) {
    auto first = loadGreeter();
    auto second = loadGreeter();
    // Both greeters are still held here, so differing addresses cannot come from reused memory.
    EXPECT_NE(first.get(), second.get());
    EXPECT_NE(first->serial(), second->serial());
}

TEST_F(ServiceFrameworkTest, KeepsConfigurationAndInstallsBundleOncePerLocation) {
    auto framework = startedFramework();
    auto context = framework.GetBundleContext();
    EXPECT_EQ(context.GetProperty(servicefw::Constants::FRAMEWORK_STORAGE), ::testing::TempDir());
    auto first = context.InstallBundles(bundlePath("greeterbundle"));
    auto again = context.InstallBundles(bundlePath("greeterbundle"));
    // Asserted rather than expected, because the lines below index the first element.
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(first[0].GetSymbolicName(), std::string(SERVICEFW_TEST_BUNDLE_PREFIX) + "greeterbundle");
    first[0].Start();
    // The second handle was never started itself; it reports the start made through the first
    // because both share one record.
    EXPECT_TRUE(again[0].IsStarted());
}

TEST_F(ServiceFrameworkTest, StoppingWithdrawsServicesButKeepsHandedOutObjects) {
    auto framework = startedFramework();
    auto context = framework.GetBundleContext();
    auto bundles = context.InstallBundles(bundlePath("greeterbundle"));
    bundles[0].Start();
    auto greeter = context.GetService(context.GetServiceReference<IGreeter>());
    // Stops the bundle through the framework, while the greeter pointer still owns its service
    // record and library.
    framework.Stop();
    EXPECT_FALSE(bundles[0].IsStarted());
    // Stop also clears the started flag, and without it no context is handed out.
    EXPECT_THROW(framework.GetBundleContext(), servicefw::FrameworkException);
    EXPECT_EQ(greeter->greet(), "hello from the bundle");
}

TEST_F(ServiceFrameworkTest, FailuresRaiseFrameworkExceptionNamingTheBundle) {
    const std::string missing = bundlePath("nosuchbundle");
    // The temporary framework lives until the end of the full expression, long enough for the
    // install to run.
    expectFailureNaming(missing, [&] { startedFramework().GetBundleContext().InstallBundles(missing); },
                        "not found");

    // This file exists and loads, so the failure comes from the entry point lookup and not from
    // the file check.
    const std::string notABundle = bundlePath("noactivatorbundle");
    expectFailureNaming(notABundle, [&] { startedFramework().GetBundleContext().InstallBundles(notABundle); },
                        "no activator entry point");

    const std::string throwing = bundlePath("throwingbundle");
    // Kept in a variable because bundle handles hold the framework weakly; with a temporary, Start
    // would report the framework as gone instead.
    auto framework = startedFramework();
    auto context = framework.GetBundleContext();
    auto bundles = context.InstallBundles(throwing);
    // The second text comes from the activator's own exception, which Start appends to its
    // message.
    expectFailureNaming(throwing, [&] { bundles[0].Start(); }, "activator refused to start");
    // The failed start must have destroyed the activator again.
    EXPECT_FALSE(bundles[0].IsStarted());
}

TEST_F(ServiceFrameworkTest, MissingServiceGivesInvalidReferenceAndGetServiceNamesTheBundles) {
    const std::string silent = bundlePath("silentbundle");
    auto framework = startedFramework();
    auto context = framework.GetBundleContext();
    // The bundle is started, so the missing greeter is not just a bundle left idle.
    for (auto& bundle : context.InstallBundles(silent)) {
        bundle.Start();
    }
    auto reference = context.GetServiceReference<IGreeter>();
    EXPECT_FALSE(reference);
    // The message must name the installed bundle as well as the interface asked for.
    expectFailureNaming(silent, [&] { context.GetService(reference); }, "servicefwtest::IGreeter");
}

TEST_F(ServiceFrameworkTest, ContextOfAReleasedFrameworkRefusesWork) {
    servicefw::BundleContext context;
    {
        // This block holds the only framework handle, so leaving it destroys the framework while
        // the context remains.
        auto framework = startedFramework();
        context = framework.GetBundleContext();
    }
    EXPECT_FALSE(context);
    // The path names a loadable bundle, so the refusal comes from the expired framework.
    EXPECT_THROW(context.InstallBundles(bundlePath("greeterbundle")), servicefw::FrameworkException);
}

}  // namespace
