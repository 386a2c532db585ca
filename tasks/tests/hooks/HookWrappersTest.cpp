/*
 * Checks the wrappers around the installer hooks: which hook each one calls, with which arguments,
 * and how the result code is returned and logged. The sample installation can be steered to answer
 * with a code and keeps a trace of its hook calls. Tests compare that trace as a whole, so an
 * extra, missing or reordered call fails too. The hooks come from the installed connector, so an
 * installation is put in place before acquireHooks, except in harness mode.
 */
#include <functional>

#include "HookTaskFixture.h"
#include "vci/HookTasks.h"
#include "vci/VciConstants.h"

namespace {

using Trace = std::vector<std::vector<std::string>>;

class HookWrappersTest : public HookTaskFixture {};

TEST_F(HookWrappersTest, StartPassesTheTriggeringReasonOrExternalStart) {
    // The first row gives no arguments and expects the fallback reason with empty restart
    // arguments; the second expects both values to arrive as given.
    const struct {
        std::vector<std::string> arguments;
        std::string expectedReason;
        std::string expectedRestartArgs;
    } cases[] = {
        {{}, "VCI_EXTERNAL_START", ""},
        {{"-triggeredby", "scheduler", "-restartargs", "startVESPRADriveConnector"}, "scheduler",
         "startVESPRADriveConnector"},
    };
    for (const auto& c : cases) {
        configure(c.arguments);
        auto& installation = installAt(properties->getInstallLocation());
        installation.steer("startConnector", 0);
        EXPECT_EQ(vci::callStartConnector(vci::acquireHooks(*properties), *properties), 0);
        const Trace expected{{"startConnector", properties->getInstallLocation(),
                              properties->getConnectorVersionAsString().substr(1), c.expectedReason,
                              c.expectedRestartArgs}};
        EXPECT_EQ(installation.trace(), expected);
        // The trace lies in the installation folder, so leaving the folder would add this round's
        // call to the next comparison.
        installations.clear();
        std::filesystem::remove_all(properties->getInstallLocation());
    }
    expectLogged({"The result code from calling starting the connector is: 0",
                  "The result code from calling starting the connector is: 0"});
}

TEST_F(HookWrappersTest, EachWrapperCallsItsHookAndLogsTheCodeWithItsSign) {
    // The old version is needed by the last row, whose location and version both come from it.
    configure({"-oldconnectorversion", "v1.7"});
    const std::string location = properties->getInstallLocation();
    const std::string version = properties->getConnectorVersionAsString().substr(1);
    const std::string oldLocation = properties->getOldInstallLocation();
    // One installation serves all rows. Even the row for the old version uses its hooks and its
    // trace; only the location passed as an argument is the old one.
    auto& installation = installAt(location);

    using Wrapper = std::function<int(vci::InstallerHooksPtr, const vci::Properties&)>;
    const struct {
        const char* name;
        Wrapper wrapper;
        const char* operation;
        // Negative codes and the smallest int would show a lost sign or a narrowed value. That
        // smallest value is written as a subtraction because 2147483648 by itself does not fit in
        // an int.
        int code;
        std::vector<std::string> call;
        std::vector<std::string> logLines;
    } cases[] = {
        {"stop", vci::callStopConnector, "stopConnector", -5, {"stopConnector", location, "0.0.0.0"},
         {"Stopping any previous installs", "The result code from calling stop connector is: -5"}},
        {"post-install", vci::callPostInstall, "postInstall", 7, {"postInstall", location, version},
         {"The result code from calling post-install is: 7"}},
        {"post-background-update", vci::callPostBackgroundUpdate, "postBackgroundUpdate", -1,
         {"postBackgroundUpdate", location, version},
         {"The result code from calling post-background-update is: -1"}},
        {"pre-uninstall current", vci::callPreUninstallCurrent, "preUninstall", -2147483647 - 1,
         {"preUninstall", location, version, "true"},
         {"Performing pre-uninstall for version v" + version + vci::LOCATION_SEPARATOR + location,
          "The result code from calling pre-uninstall is: -2147483648"}},
        // The old version text has only two numbers: the others are zero.
        {"post-install old", vci::callPostInstallOld, "postInstall", 7, {"postInstall", oldLocation, "1.7.0.0"},
         {"Performing post-install for version v1.7" + std::string(vci::LOCATION_SEPARATOR) + oldLocation,
          "The result code from calling post-install is: 7"}},
    };
    for (const auto& c : cases) {
        // Clears what the row before left, so the trace holds one call and no earlier code still
        // applies. This has to come before steer, which sets the code for this row.
        std::filesystem::remove(location + "/" + sampleconnector::RESULTS_FILE);
        std::filesystem::remove(location + "/" + sampleconnector::TRACE_FILE);
        installation.steer(c.operation, c.code);
        EXPECT_EQ(c.wrapper(vci::acquireHooks(*properties), *properties), c.code) << c.name;
        EXPECT_EQ(installation.trace(), Trace{c.call}) << c.name;
        expectLogged(c.logLines);
    }
}

TEST_F(HookWrappersTest, PreUninstallPreviousCallsEachEarlierInstallationInMapOrder) {
    configure({});
    auto& installation = installAt(properties->getInstallLocation());
    // Both calls answer -3, so the expected result does not tell which of them the wrapper
    // returns.
    installation.steer("preUninstall", -3);
    const std::string older = folder.path() + "/VESPRAConnector/v1.6.2.3";
    const std::string old = folder.path() + "/VESPRADriveConnector/v1.7";
    const std::map<std::string, std::string> previous{{"1.7", old}, {"1.6.2.3", older}};

    EXPECT_EQ(vci::callPreUninstallPrevious(previous, vci::acquireHooks(*properties), *properties), -3);

    const Trace expected{{"preUninstall", older, "1.6.2.3", "true"}, {"preUninstall", old, "1.7.0.0", "true"}};
    EXPECT_EQ(installation.trace(), expected);
    expectLogged({"Found an existing connector installation directory for version 1.6.2.3" +
                      std::string(vci::LOCATION_SEPARATOR) + older,
                  "The result code from calling pre-uninstall is: -3",
                  "Found an existing connector installation directory for version 1.7" +
                      std::string(vci::LOCATION_SEPARATOR) + old,
                  "The result code from calling pre-uninstall is: -3"});
    expectNotLogged("No previous installs");
}

TEST_F(HookWrappersTest, PreUninstallPreviousWithoutEarlierInstallationsCleansUpTheCurrentOne) {
    configure({});
    auto& installation = installAt(properties->getInstallLocation());

    EXPECT_EQ(vci::callPreUninstallPrevious({}, vci::acquireHooks(*properties), *properties), 0);

    const Trace expected{{"preUninstall", properties->getInstallLocation(), "0.0.0.0", "true"}};
    EXPECT_EQ(installation.trace(), expected);
    expectLogged({"No previous installs, attempting current preuninstall to clean up Tech Previews",
                  "The result code from calling pre-uninstall is: 0"});
}

TEST_F(HookWrappersTest, HarnessModeTakesTheDummyProviderFromTheInstallersOwnTree) {
    configure({"-bat", "true"});
    // No installation exists: the hooks must come from the root of execution.
    auto hooks = vci::acquireHooks(*properties);
    ASSERT_TRUE(hooks);
    EXPECT_EQ(vci::callStartConnector(hooks, *properties), 0);
    // The empty map leads to the clean-up of the current location, which has to succeed here
    // although nothing is installed there.
    EXPECT_EQ(vci::callPreUninstallPrevious({}, hooks, *properties), 0);
}

}  // namespace
