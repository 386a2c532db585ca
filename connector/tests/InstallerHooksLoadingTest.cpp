#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include "servicefw/FrameworkException.h"
#include "vci/PlatformProfile.h"
#include "vci/VciConstants.h"
#include "vci/VciUtils.h"
#include "vci/testsupport/Processes.h"
#include "vci/testsupport/SampleInstallation.h"
#include "vci/testsupport/TemporaryFolder.h"

using vci::testsupport::SampleInstallation;
using vci::testsupport::TemporaryFolder;
using vci::testsupport::processArguments;
using vci::testsupport::processHasEnded;
using vespraconnector::installerhooks::ConnectorVersion;

namespace {

class InstallerHooksLoadingTest : public ::testing::Test {
protected:
    // Declared before the installation because its path is used to build that one. Destruction
    // runs in reverse, so the installation is finished with before its folder is deleted.
    TemporaryFolder folder;
    SampleInstallation installation{folder.path() + "/VESPRAConnector/v1.8.0.0"};
};

TEST_F(InstallerHooksLoadingTest, DummyProviderAcceptsEveryOperation) {
    auto hooks = vci::VciUtils::getInstallerHooks(installation.location(), true);
    ASSERT_TRUE(hooks);
    const ConnectorVersion version(1, 8, 0, 0);
    EXPECT_EQ(hooks->startConnector(installation.location(), version, "VCI_EXTERNAL_START", ""), 0);
    EXPECT_EQ(hooks->stopConnector(installation.location(), version), 0);
    EXPECT_EQ(hooks->preUninstall(installation.location(), version, true), 0);
    EXPECT_EQ(hooks->postInstall(installation.location(), version), 0);
    EXPECT_EQ(hooks->postBackgroundUpdate(installation.location(), version), 0);
    EXPECT_EQ(hooks->reservedHook(), 0);
    // The zeros above do not tell the dummy from a working provider that succeeded; no connector
    // process and an empty trace do.
    EXPECT_EQ(installation.runningConnectorPid(), 0);
    EXPECT_TRUE(installation.trace().empty());
}

TEST_F(InstallerHooksLoadingTest, StagedTreesCarryTheDummyProvider) {
    // These two roots come from the build configuration, not from the fixture's copy, so a staged
    // tree without its dummy bundle shows up here.
    for (const std::string root : {VCI_STAGE_DIR, VCI_TEST_ROOT}) {
        auto hooks = vci::VciUtils::getInstallerHooks(root, true);
        ASSERT_TRUE(hooks) << root;
        EXPECT_EQ(hooks->postInstall(root, ConnectorVersion()), 0);
    }
}

// The connector and its providers know these files by their published names,
// which begin with "lib" on every system.
TEST_F(InstallerHooksLoadingTest, ProvidersAndConnectorLibrariesShipUnderTheirPublishedNames) {
    namespace fs = std::filesystem;
    const std::string suffix = vci::platform::BUNDLE_SUFFIX;
    const fs::path stageBin = VCI_STAGE_BIN_DIR;
    const fs::path bundles = installation.bundleFolder();
    const fs::path connectorBin = fs::path(installation.launcherPath()).parent_path();
    const fs::path expected[] = {
        bundles / ("libqfvpcinstallerhooksactivator" + suffix),
        bundles / ("libqfvpcinstallerhooksdummyactivator" + suffix),
        stageBin / vci::HOOKS_BUNDLE_PATH / ("libqfvpcinstallerhooksdummyactivator" + suffix),
        connectorBin / ("libqfvespraconnectorinstallerhooks" + suffix),
        stageBin / ("libqfvespraconnectorinstallerhooks" + suffix),
        stageBin / ("libqfvespraconnectorurlmanager" + suffix),
        stageBin / ("libqfvespraconnectoruniquemachineid" + suffix),
    };
    for (const fs::path& file : expected) {
        EXPECT_TRUE(fs::is_regular_file(file)) << file;
    }
}

TEST_F(InstallerHooksLoadingTest, WorkingProviderTracesEveryOperationWithItsArguments) {
    auto hooks = vci::VciUtils::getInstallerHooks(installation.location(), false);
    // This folder is never created. The hooks only have to pass its name and version on, and the
    // trace still lands in the installation they were loaded from.
    const std::string elsewhere = folder.path() + "/VESPRAConnector/v1.7.0.10";
    EXPECT_EQ(hooks->preUninstall(elsewhere, ConnectorVersion(1, 7, 0, 10), true), 0);
    EXPECT_EQ(hooks->preUninstall(elsewhere, ConnectorVersion(1, 7, 0, 10), false), 0);
    EXPECT_EQ(hooks->postInstall(installation.location(), ConnectorVersion(1, 8, 0, 0)), 0);
    EXPECT_EQ(hooks->postBackgroundUpdate(installation.location(), ConnectorVersion(-1, 0, 2, 3)), 0);
    EXPECT_EQ(hooks->reservedHook(), 0);

    const std::vector<std::vector<std::string>> expected{
        {"preUninstall", elsewhere, "1.7.0.10", "true"},
        {"preUninstall", elsewhere, "1.7.0.10", "false"},
        {"postInstall", installation.location(), "1.8.0.0"},
        {"postBackgroundUpdate", installation.location(), "-1.0.2.3"},
        {"reservedHook"},
    };
    // Comparing the whole list also fixes the order of the calls and rules out extra entries.
    EXPECT_EQ(installation.trace(), expected);
}

TEST_F(InstallerHooksLoadingTest, WorkingProviderReturnsSteeredCodes) {
    const struct {
        const char* operation;
        // The last two numbers of the third case make the smallest int. It is written as a
        // subtraction because 2147483648 does not fit an int, so negating that literal would give
        // a wider type.
        int code;
    } cases[] = {{"preUninstall", -7}, {"postInstall", 12}, {"postBackgroundUpdate", -2147483647 - 1},
                 {"reservedHook", 9}};
    for (const auto& c : cases) {
        installation.steer(c.operation, c.code);
    }
    auto hooks = vci::VciUtils::getInstallerHooks(installation.location(), false);
    // Negative, positive and extreme codes must come back unchanged, so a conversion to a narrower
    // or unsigned exit status on the way would fail here.
    EXPECT_EQ(hooks->preUninstall(installation.location(), ConnectorVersion(), true), -7);
    EXPECT_EQ(hooks->postInstall(installation.location(), ConnectorVersion()), 12);
    EXPECT_EQ(hooks->postBackgroundUpdate(installation.location(), ConnectorVersion()), -2147483647 - 1);
    EXPECT_EQ(hooks->reservedHook(), 9);
}

TEST_F(InstallerHooksLoadingTest, TwoCallsGiveIndependentProviders) {
    auto first = vci::VciUtils::getInstallerHooks(installation.location(), false);
    auto second = vci::VciUtils::getInstallerHooks(installation.location(), false);
    ASSERT_TRUE(first && second);
    // Different objects rule out a shared cached provider, so releasing one must not pull the code
    // from under the other.
    EXPECT_NE(first.get(), second.get());
    first.reset();
    // The second provider's bundle code must still be there.
    EXPECT_EQ(second->postInstall(installation.location(), ConnectorVersion()), 0);
}

TEST_F(InstallerHooksLoadingTest, RootWithoutPluginsTreeFailsWithTheFrameworkException) {
    // Only the bundle folder goes; the rest of the installation stays, so that loading gets as far
    // as the framework and fails there.
    std::filesystem::remove_all(installation.bundleFolder());
    // The root itself may be named in another form (a short name), so the
    // message is checked for the folders below it.
    const std::string bundleFolderBelowRoot = std::filesystem::path(installation.bundleFolder())
                                                  .lexically_relative(installation.location())
                                                  .make_preferred()
                                                  .string();
    // Neither provider can be found without bundles, so the flag must make no difference to the
    // failure.
    for (bool useDummy : {true, false}) {
        std::shared_ptr<vespraconnector::installerhooks::IVESPRAConnectorInstallerHooks> hooks;
        try {
            hooks = vci::VciUtils::getInstallerHooks(installation.location(), useDummy);
            // FAIL returns from the test at once, so the checks below run only after the expected
            // exception. Any other exception type escapes the handler and fails the test too.
            FAIL() << "loaded hooks from a tree without bundles";
        } catch (const servicefw::FrameworkException& e) {
            EXPECT_NE(std::string(e.what()).find(bundleFolderBelowRoot), std::string::npos) << e.what();
        }
        // The exception leaves before the assignment takes place, so the pointer keeps its initial
        // null.
        EXPECT_FALSE(hooks);
    }
}

}  // namespace
