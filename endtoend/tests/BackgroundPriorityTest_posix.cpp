#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "EndToEndWorld.h"
#include "HoldingProxy.h"
#include "vci/VciConstants.h"
#include "vci/testsupport/TextSearch.h"

using vci::testsupport::contains;
using vci::testsupport::countOf;

namespace {

constexpr char NEW_VERSION[] = "9.1.0.0";
constexpr char RELEASE_DATA_PATH[] = "/releasedata/";
constexpr int IOPRIO_WHO_PROCESS = 1;
constexpr int IOPRIO_CLASS_SHIFT = 13;
constexpr int IOPRIO_CLASS_IDLE = 3;

// What one thread of a running installer was given.
struct ThreadPriority {
    int thread = 0;
    int ioClass = -1;
    int niceness = 0;
};

// Linux keeps both priorities per thread, so every thread of the process is read.
std::vector<ThreadPriority> prioritiesOf(int pid) {
    std::vector<ThreadPriority> threads;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        ThreadPriority priority;
        priority.thread = std::stoi(task.path().filename().string());
        const long ioPriority = ::syscall(SYS_ioprio_get, IOPRIO_WHO_PROCESS, priority.thread);
        if (ioPriority < 0) continue;  // the thread has just ended
        priority.ioClass = static_cast<int>(ioPriority >> IOPRIO_CLASS_SHIFT);
        // The nice field is the 19th of stat, the 17th after the program's name in parentheses.
        std::ifstream stat(task.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        std::istringstream fields(line.substr(line.rfind(')') + 2));
        std::string field;
        for (int index = 3; index <= 19 && fields >> field; ++index) {
            if (index == 19) priority.niceness = std::stoi(field);
        }
        threads.push_back(priority);
    }
    return threads;
}

std::string describe(int pid, const std::vector<ThreadPriority>& threads) {
    std::string text = "process " + std::to_string(pid) + ":";
    for (const ThreadPriority& thread : threads) {
        text += " [thread " + std::to_string(thread.thread) + " I/O class " + std::to_string(thread.ioClass) +
                " nice " + std::to_string(thread.niceness) + "]";
    }
    return text;
}

}  // namespace

// Each run is held by a proxy in front of the release service at one of its
// release-data requests, and every thread of every installer then running is read.
class BackgroundPriorityTest : public ::testing::Test {
protected:
    // Starts the installer against a proxy holding its `heldRequest`-th release-data
    // request and returns the installers running while it is held.
    std::vector<int> holdRun(HoldingProxy& proxy, const std::vector<std::string>& arguments, int& pid) {
        pid = world.startInstaller(arguments, {{vci::ENV_SERVICE, proxy.baseUrl()}});
        EXPECT_TRUE(proxy.waitUntilHolding()) << world.log();
        return world.runningInstallers();
    }

    EndToEndWorld world;
};

TEST_F(BackgroundPriorityTest, OnlyTheBackgroundUpdateRunsAtLoweredPriority) {
    world.makeRelease(world.builtConnectorVersion(), world.builtInstallerVersion());
    world.startService();

    // The first installation, which the user waits for, keeps normal priority.
    int pid = 0;
    {
        HoldingProxy proxy(world.service().baseUrl(), RELEASE_DATA_PATH, 1);
        const std::vector<int> installers = holdRun(proxy, {"-mode", "silent"}, pid);
        ASSERT_EQ(installers.size(), 1u);
        const std::vector<ThreadPriority> threads = prioritiesOf(installers[0]);
        ASSERT_FALSE(threads.empty());
        for (const ThreadPriority& thread : threads) {
            EXPECT_NE(thread.ioClass, IOPRIO_CLASS_IDLE) << describe(installers[0], threads);
            EXPECT_EQ(thread.niceness, 0) << describe(installers[0], threads);
        }
        proxy.letGo();
        const EndToEndWorld::Run run = world.waitForExit(pid);
        ASSERT_EQ(run.exitCode, 0) << run.err << world.log();
    }
    EXPECT_FALSE(contains(world.log(), vci::BACKGROUND_PRIORITY_LINE)) << world.log();

    // The background update: the installer run with the option, and the newer
    // installer it hands over to, held at that one's own release-data request
    // while the first waits for it.
    world.makeRelease(NEW_VERSION, NEW_VERSION);
    {
        HoldingProxy proxy(world.service().baseUrl(), RELEASE_DATA_PATH, 2);
        const std::vector<int> installers = holdRun(proxy, {"-updateinbackground", "true"}, pid);
        ASSERT_EQ(installers.size(), 2u) << world.log();
        for (int installer : installers) {
            const std::vector<ThreadPriority> threads = prioritiesOf(installer);
            ASSERT_FALSE(threads.empty());
            for (const ThreadPriority& thread : threads) {
                EXPECT_EQ(thread.ioClass, IOPRIO_CLASS_IDLE) << describe(installer, threads);
                EXPECT_GT(thread.niceness, 0) << describe(installer, threads);
            }
        }
        proxy.letGo();
        const EndToEndWorld::Run run = world.waitForExit(pid);
        ASSERT_EQ(run.exitCode, 0) << run.err << world.log();
    }
    EXPECT_TRUE(EndToEndWorld::exists(world.metadataFile())) << world.log();
    // One line from each of the two background installers.
    EXPECT_EQ(countOf(world.log(), std::string(vci::BACKGROUND_PRIORITY_LINE) + "idle I/O class, niceness 10"), 2u)
        << world.log();
}
