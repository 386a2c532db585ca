/*
 * Tests the restart of a replaced connector version: when it is due, how the old version is
 * started through its launcher, and what happens when that launcher cannot do its work. Each test
 * first calls configure, because the old version's folder and launcher path are read from the
 * resulting properties. The old version is then provided either as a full sample installation or
 * as a small shell script in the launcher's place. Outcomes are read from the running process and
 * from the log, since a failed start must not throw.
 */
#include <fstream>
#include <sys/stat.h>

#include "HookTaskFixture.h"
#include "vci/ConnectorStartTasks.h"
#include "vci/VciConstants.h"
#include "vci/VciUtils.h"

namespace {

class OldConnectorStartTest : public HookTaskFixture {
protected:
    static constexpr char OLD_VERSION[] = "v1.7.0.10";

    // Needs configure to have run, as properties is a null pointer until then. The stream is a
    // temporary that closes at the end of its statement, so the text is on disk before the mode is
    // set and the script is run. The explicit chmod gives the exact mode whatever the umask.
    void writeLauncher(const std::string& content, mode_t mode) {
        const std::string launcher = properties->getConnectorLauncherLocation(OLD_VERSION);
        std::filesystem::create_directories(std::filesystem::path(launcher).parent_path());
        std::ofstream(launcher) << content;
        ::chmod(launcher.c_str(), mode);
    }
};

TEST_F(OldConnectorStartTest, StartsOnlyAfterAnOrdinaryRunThatReplacedAKnownVersion) {
    const struct {
        std::vector<std::string> arguments;
        bool expected;
    } cases[] = {
        {{}, false},
        {{"-oldconnectorversion", OLD_VERSION}, true},
        {{"-oldconnectorversion", OLD_VERSION, "-updateinbackground", "true"}, false},
    };
    // Each pass replaces properties, so no argument carries over. The old version alone gives
    // true; adding -updateinbackground true to the same arguments turns it to false.
    for (const auto& c : cases) {
        configure(c.arguments);
        EXPECT_EQ(vci::shouldStartOldVESPRAConnector(*properties), c.expected);
    }
}

TEST_F(OldConnectorStartTest, StartsThePreviousConnectorThroughItsLauncher) {
    configure({"-oldconnectorversion", OLD_VERSION, "-triggeredby", "autoupdate"});
    // Installs the sample where the properties expect the old version, so configure has to come
    // first.
    auto& old = installAt(properties->getOldInstallLocation());

    vci::startOldVESPRAConnector(*properties);

    const int pid = old.waitForConnector();
    // Fatal on purpose: the checks below would otherwise inspect process 0.
    ASSERT_NE(pid, 0);
    // 1.7.0.10 predates Drive sync start-up, so restart arguments were derived.
    const std::vector<std::string> expected{"-triggeredBy", "VCI_UPDATE_FAILED", "-originalTriggeredBy",
                                            "autoupdate", "-restartArgs", "startVESPRADriveConnector"};
    EXPECT_EQ(vci::testsupport::processArguments(pid), expected);
    expectLogged({"Starting the previous connector version v1.7.0.10" + std::string(vci::LOCATION_SEPARATOR) +
                  properties->getOldInstallLocation()});
    // This prefix is common to the "doesn't exist" and "didn't start" messages, so one check rules
    // out both.
    expectNotLogged("The connector launcher executable");

    // The started connector outlives the call under test, so it is stopped here through its own
    // hooks and its end is confirmed.
    auto hooks = vci::VciUtils::getInstallerHooks(old.location(), false);
    EXPECT_EQ(hooks->stopConnector(old.location(), {}), 0);
    EXPECT_TRUE(vci::testsupport::processHasEnded(pid));
}

TEST_F(OldConnectorStartTest, MissingOrNonExecutableLauncherIsOnlyLogged) {
    configure({"-oldconnectorversion", OLD_VERSION});
    EXPECT_NO_THROW(vci::startOldVESPRAConnector(*properties));
    expectLogged({"Starting the previous connector version v1.7.0.10" + std::string(vci::LOCATION_SEPARATOR) +
                      properties->getOldInstallLocation(),
                  "The connector launcher executable doesn't exist"});

    // The script now exists but 0644 has no execute bit, which must be treated like a missing
    // launcher. Had it been started, it would keep running for 30 seconds.
    writeLauncher("#!/bin/sh\nsleep 30\n", 0644);
    EXPECT_NO_THROW(vci::startOldVESPRAConnector(*properties));
    // The log keeps the first attempt's entry, and each search resumes behind the previous hit, so
    // two equal messages demand two entries, one for each attempt.
    expectLogged({"The connector launcher executable doesn't exist",
                  "The connector launcher executable doesn't exist"});
    expectNotLogged("didn't start");
}

TEST_F(OldConnectorStartTest, LauncherThatEndsAtOnceIsLoggedAsNotStarted) {
    configure({"-oldconnectorversion", OLD_VERSION});
    // Executable this time, but it exits at once with code 0: a successful exit code does not
    // count as a started connector.
    writeLauncher("#!/bin/sh\nexit 0\n", 0755);
    EXPECT_NO_THROW(vci::startOldVESPRAConnector(*properties));
    expectLogged({"The connector launcher executable didn't start"});
    expectNotLogged("doesn't exist");
}

}  // namespace
