#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

#include "InstallerTestSupport.h"
#include "vci/constants/LogTexts.h"
#include "vci/installer/StartUp.h"

namespace {

class StartUpTest : public ::testing::Test {
protected:
    installertest::TemporaryFolder temp;
    installertest::IsolatedEnvironment environment{temp.directory()};
    installertest::FakeTasks tasks;
    installertest::FakeWindow window;
    installertest::FakeUpdateManager manager{(temp.directory() / "metadata").string()};
};

TEST_F(StartUpTest, ArgumentsAfterTheProgramPathSurviveTheWideningUnchanged) {
    const char* argv[] = {"/opt/vespraconnectorinstaller", "-source", "/tmp/J\xc3\xbcrgen's \"files\"", "-bat"};
    const auto wide = vci::StartUp::widenArguments(4, argv);
    ASSERT_EQ(wide.size(), 3u);
    EXPECT_EQ(wide[1], L"/tmp/J\u00fcrgen's \"files\"");
    EXPECT_EQ(vci::StartUp::narrowArguments(wide),
              (std::vector<std::string>{"-source", "/tmp/J\xc3\xbcrgen's \"files\"", "-bat"}));

    const char* broken[] = {"/opt/vespraconnectorinstaller", "-source", "\xff\xfe"};
    EXPECT_THROW(vci::StartUp::widenArguments(3, broken), std::range_error);
}

TEST_F(StartUpTest, ShowsTheWindowOnlyWhenWantedAndPossible) {
    auto properties = installertest::makeProperties({});
    struct Case {
        bool wanted;
        bool possible;
        bool shown;
        bool logged;
    };
    const Case cases[] = {{true, true, true, false}, {true, false, false, true}, {false, true, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.wanted) + std::to_string(c.possible));
        const std::size_t logBefore = environment.log().size();
        tasks.showUI = c.wanted;
        window.available = c.possible;
        EXPECT_EQ(vci::StartUp::shouldShowWindow(*properties, manager, tasks.table(), window.table()), c.shown);
        EXPECT_EQ(environment.log().substr(logBefore).find(vci::NO_WINDOW_LINE) != std::string::npos,
                  c.logged);
    }
}

TEST_F(StartUpTest, WithoutAWindowWaitsForTheWorkflowsFinalExitCode) {
    auto properties = installertest::makeProperties({"-workflow", "downloadonly"});
    std::vector<std::string> arguments;
    std::atomic<int> exitCode{66};
    vci::WorkflowContext context{*properties, manager, arguments, exitCode, false};
    bool windowRan = false;
    window.onRun = [&windowRan] { windowRan = true; };
    tasks.failures["download"] = [] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); };

    vci::StartUp::runWorker(context, tasks.table(), window.table());
    EXPECT_EQ(exitCode, 0);
    EXPECT_FALSE(windowRan);
}

TEST_F(StartUpTest, WindowClosedByTheWorkflowGivesTheWorkflowsExitCode) {
    auto properties = installertest::makeProperties({"-workflow", "downloadonly"});
    std::vector<std::string> arguments;
    std::atomic<int> exitCode{66};
    vci::WorkflowContext context{*properties, manager, arguments, exitCode, true};
    vci::WindowOperations windowTable = window.table();
    std::promise<void> closed;
    windowTable.closeWindow = [&closed] { closed.set_value(); };
    windowTable.runWindow = [&closed](vci::Properties&) {
        closed.get_future().wait();
        return 0;
    };

    vci::StartUp::runWorker(context, tasks.table(), windowTable);
    EXPECT_EQ(exitCode, 0);
}

TEST_F(StartUpTest, WindowClosedByTheUserWhileTheWorkflowRunsEndsTheProcessWith66) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto properties = installertest::makeProperties({"-workflow", "downloadonly"});
    std::vector<std::string> arguments;
    std::atomic<int> exitCode{66};
    vci::WorkflowContext context{*properties, manager, arguments, exitCode, true};
    tasks.failures["download"] = [] { std::promise<void>().get_future().wait(); };

    EXPECT_EXIT(vci::StartUp::runWorker(context, tasks.table(), window.table()), testing::ExitedWithCode(66), "");
}

}  // namespace
