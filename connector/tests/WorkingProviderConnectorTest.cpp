/*
 * Drives the working provider's startConnector and stopConnector against real processes. Each test
 * gets a fresh installation and hooks loaded from it, then compares the returned code with what
 * the system shows: the process found for the installation, its command line and the arguments it
 * recorded. The run file run/connector.pid links the two sides, and tests forge or delete it to
 * check that a stranger is left alone and that an abandoned connector ends by itself.
 */
#include <gtest/gtest.h>

#include <Poco/Process.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "vci/VciUtils.h"
#include "vci/testsupport/Processes.h"
#include "vci/testsupport/SampleInstallation.h"
#include "vci/testsupport/TemporaryFolder.h"
#include "vci/testsupport/Waiting.h"

using vci::testsupport::SampleInstallation;
using vci::testsupport::TemporaryFolder;
using vci::testsupport::processArguments;
using vci::testsupport::processHasEnded;
using vci::testsupport::waitUntil;
using vespraconnector::installerhooks::ConnectorVersion;

namespace {

class WorkingProviderConnectorTest : public ::testing::Test {
protected:
    TemporaryFolder folder;
    SampleInstallation installation{folder.path() + "/VESPRAConnector/v1.8.0.0"};
    // Comes last because loading needs the finished installation; it is also released first, while
    // the files it was loaded from still exist.
    std::shared_ptr<vespraconnector::installerhooks::IVESPRAConnectorInstallerHooks> hooks =
        vci::VciUtils::getInstallerHooks(installation.location(), false);
};

TEST_F(WorkingProviderConnectorTest, StartRunsTheConnectorWithReasonAndRestartArgumentsAndStopEndsIt) {
    ASSERT_EQ(hooks->startConnector(installation.location(), ConnectorVersion(1, 8, 0, 0), "VCI_EXTERNAL_START",
                                    "startVESPRADriveConnector"),
              0);
    // Read without waiting, so startConnector must not return before the connector can be found
    // through its run file.
    const int pid = installation.runningConnectorPid();
    ASSERT_NE(pid, 0);
    const std::vector<std::string> expected{"-triggeredBy", "VCI_EXTERNAL_START", "-restartArgs",
                                            "startVESPRADriveConnector"};
    // The first check sees what the system passed to the process, the second what the connector
    // itself wrote down at its start.
    EXPECT_EQ(processArguments(pid), expected);
    EXPECT_EQ(installation.recordedArguments(), expected);

    // Starting again while it runs keeps the one connector.
    EXPECT_EQ(hooks->startConnector(installation.location(), ConnectorVersion(), "again", ""), 0);
    EXPECT_EQ(installation.runningConnectorPid(), pid);

    EXPECT_EQ(hooks->stopConnector(installation.location(), ConnectorVersion()), 0);
    // There is no waiting here either: stopConnector may return 0 only once the process is gone.
    EXPECT_TRUE(processHasEnded(pid));
    EXPECT_EQ(installation.runningConnectorPid(), 0);
}

TEST_F(WorkingProviderConnectorTest, EmptyRestartArgumentsAreLeftOut) {
    ASSERT_EQ(hooks->startConnector(installation.location(), ConnectorVersion(), "scheduler", ""), 0);
    // Exactly two entries are expected: neither "-restartArgs" nor an empty text after it.
    EXPECT_EQ(installation.recordedArguments(), (std::vector<std::string>{"-triggeredBy", "scheduler"}));
    EXPECT_EQ(hooks->stopConnector(installation.location(), ConnectorVersion()), 0);
}

TEST_F(WorkingProviderConnectorTest, StopWithNothingRunningSucceedsAndLeavesStrangersAlone) {
    EXPECT_EQ(hooks->stopConnector(installation.location(), ConnectorVersion()), 0);

    // A stale run file naming a process that is not this installation's
    // connector (here: the test itself) must not get it killed.
    std::filesystem::create_directories(installation.location() + "/run");
    // The test's own id names a live process, so a check for mere existence would be fooled.
    // Reaching the end of the test is the real proof, since a kill would take the test program
    // with it.
    std::ofstream(installation.location() + "/run/connector.pid") << Poco::Process::id() << "\n";
    EXPECT_EQ(hooks->stopConnector(installation.location(), ConnectorVersion()), 0);
}

TEST_F(WorkingProviderConnectorTest, SteeredStartAndStopCodesReplaceTheWork) {
    installation.steer("startConnector", 3);
    installation.steer("stopConnector", 5);
    EXPECT_EQ(hooks->startConnector(installation.location(), ConnectorVersion(), "x", ""), 3);
    // The steered code must come instead of the work, so a connector running here would mean the
    // start happened anyway.
    EXPECT_EQ(installation.runningConnectorPid(), 0);
    EXPECT_EQ(hooks->stopConnector(installation.location(), ConnectorVersion()), 5);
}

TEST_F(WorkingProviderConnectorTest, StartFailsWhenTheLauncherIsMissing) {
    // The fixture has already loaded the hooks, so the failure comes from the start and not from
    // loading.
    std::filesystem::remove(installation.launcherPath());
    EXPECT_NE(hooks->startConnector(installation.location(), ConnectorVersion(), "x", ""), 0);
    EXPECT_EQ(installation.runningConnectorPid(), 0);
}

TEST_F(WorkingProviderConnectorTest, ConnectorEndsWhenItsInstallationNoLongerNamesIt) {
    ASSERT_EQ(hooks->startConnector(installation.location(), ConnectorVersion(), "x", ""), 0);
    // The id must be taken before the run file is removed, as it can no longer be looked up
    // afterwards.
    const int pid = installation.runningConnectorPid();
    ASSERT_NE(pid, 0);
    std::filesystem::remove(installation.location() + "/run/connector.pid");
    // The connector notices the missing file by itself and not at once, hence the wait of up to
    // ten seconds.
    waitUntil([pid] { return processHasEnded(pid); }, std::chrono::seconds(10));
    EXPECT_TRUE(processHasEnded(pid));
}

}  // namespace
