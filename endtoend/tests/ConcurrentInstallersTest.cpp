#include <gtest/gtest.h>

#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>

#include <chrono>
#include <string>
#include <vector>

#include "EndToEndWorld.h"
#include "vci/VciConstants.h"
#include "vci/testsupport/TextSearch.h"
#include "vci/testsupport/Waiting.h"

using vci::testsupport::contains;
using vci::testsupport::countOf;

namespace {

const std::string IN_PROGRESS_TEXT =
    std::string(vci::IN_PROGRESS_TEXT_START) + "VESPRA Drive Connector" + vci::IN_PROGRESS_TEXT_END;

// A web service that takes connections and never answers: an installer asking
// it holds the installation lock for as long as it waits.
class StalledService {
public:
    StalledService() : socket(Poco::Net::SocketAddress("127.0.0.1", 0)) {}
    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(socket.address().port()) + "/"; }
    // Whether an installer has connected; it asks only once it holds the lock.
    bool waitForCaller() {
        return socket.poll(Poco::Timespan(std::chrono::seconds(60).count(), 0), Poco::Net::Socket::SELECT_READ);
    }

private:
    Poco::Net::ServerSocket socket;
};

}  // namespace

// Installers started at the same time in one installation root: one works,
// the others wait for it and never work beside it.
class ConcurrentInstallersTest : public ::testing::Test {
protected:
    void publishBuiltRelease(EndToEndWorld& world) {
        world.makeRelease(world.builtConnectorVersion(), world.builtInstallerVersion());
        world.startService();
    }
};

TEST_F(ConcurrentInstallersTest, InstallersStartedTogetherAllEndWellWithOneCompleteInstallation) {
    constexpr int ROUNDS = 5;
    for (const int installers : {2, 3}) {
        for (int round = 0; round < ROUNDS; ++round) {
            SCOPED_TRACE(std::to_string(installers) + " installers, round " + std::to_string(round));
            EndToEndWorld world;
            publishBuiltRelease(world);
            std::vector<int> pids;
            for (int i = 0; i < installers; ++i) pids.push_back(world.startInstaller({"-mode", "silent"}));

            for (const int pid : pids) {
                const EndToEndWorld::Run run = world.waitForExit(pid);
                EXPECT_EQ(run.exitCode, 0) << run.err << world.log();
            }
            const std::string log = world.log();
            const std::string built = world.builtConnectorVersion();
            // One installed, the others waited and then found it in place.
            EXPECT_EQ(countOf(log, "Completed installation for the connector version"), 1u) << log;
            EXPECT_GE(countOf(log, vci::LOCK_WAITING_LINE), 1u) << log;
            EXPECT_EQ(countOf(log, vci::LOCK_ACQUIRED_LINE), countOf(log, vci::LOCK_WAITING_LINE)) << log;
            EXPECT_TRUE(EndToEndWorld::exists(world.location(built) + "/vci/props/generated.properties"));
            EXPECT_EQ(EndToEndWorld::list(world.installedRoot()), std::vector<std::string>{"v" + built});
            EXPECT_NE(world.waitForConnector(built), 0);
        }
    }
}

TEST_F(ConcurrentInstallersTest, SecondInstallerGivesUpWith33WhileTheFirstIsStuck) {
    EndToEndWorld world;
    StalledService stalled;
    const int first = world.startInstaller({"-mode", "silent"}, {{"QF_VCI_SERVICE", stalled.baseUrl()}});
    ASSERT_TRUE(stalled.waitForCaller());

    const EndToEndWorld::Run second =
        world.waitForExit(world.startInstaller({"-mode", "silent"}, {{vci::ENV_LOCK_WAIT_SECONDS, "1"}}));
    EXPECT_EQ(second.exitCode, vci::INSTALLATION_IN_PROGRESS_EXIT_CODE);
    EXPECT_TRUE(contains(second.err, IN_PROGRESS_TEXT)) << second.err;
    const std::string log = world.log();
    EXPECT_TRUE(contains(log, vci::LOCK_WAITING_LINE)) << log;
    EXPECT_TRUE(contains(log, vci::LOCK_GAVE_UP_LINE + std::string("1"))) << log;
    EXPECT_TRUE(contains(log, IN_PROGRESS_TEXT));
    EXPECT_FALSE(EndToEndWorld::exists(world.installedRoot()));
}

TEST_F(ConcurrentInstallersTest, HandOverPassesTheLockOnSoALaterInstallerWaits) {
    EndToEndWorld world;
    world.makeRelease("9.1.0.0", "9.1.0.0");
    world.startService();

    // The second installer asks for the lock while the first hands over: the
    // one handed over to holds it by then, and the second waits for it.
    const int firstPid = world.startInstaller({"-mode", "silent"});
    ASSERT_TRUE(vci::testsupport::waitUntil([&] { return contains(world.log(), "Handing over to the installer"); },
                                            std::chrono::seconds(60), std::chrono::milliseconds(5)))
        << world.log();
    const int secondPid = world.startInstaller({"-mode", "silent"});
    const EndToEndWorld::Run first = world.waitForExit(firstPid);
    ASSERT_EQ(first.exitCode, 66) << first.err << world.log();
    const EndToEndWorld::Run second = world.waitForExit(secondPid);
    EXPECT_EQ(second.exitCode, 66) << second.err;
    ASSERT_TRUE(world.waitForFinishedRuns(4)) << world.log();

    const std::string log = world.log();
    EXPECT_GE(countOf(log, vci::LOCK_ADOPTED_LINE), 2u) << log;
    EXPECT_TRUE(contains(log, vci::LOCK_WAITING_LINE)) << log;
    EXPECT_LT(log.find(vci::LOCK_ADOPTED_LINE), log.find(vci::LOCK_ACQUIRED_LINE)) << log;
    EXPECT_EQ(countOf(log, "Completed installation for the connector version"), 1u) << log;
    EXPECT_TRUE(EndToEndWorld::exists(world.location("9.1.0.0") + "/vci/props/generated.properties"));
    EXPECT_NE(world.waitForConnector("9.1.0.0"), 0);
}
