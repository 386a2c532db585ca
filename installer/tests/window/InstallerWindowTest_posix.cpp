/*
 * Drives the installer's window from outside. The tests start the harness program as a child
 * process, wait until the expected pieces appear in the session's window tree, then click, type or
 * ask for a close, and judge the run by its exit code, output and log. The wait has to come before
 * any look-up or click, because the window appears some time after the process starts. The log,
 * the outputs and the link handler's files share one temporary folder per test.
 */
#include <fstream>
#include <thread>

#include "window/DesktopSession.h"
#include "vci/constants/EnvironmentVariables.h"
#include "vci/constants/LogTexts.h"
#include "vci/installer/LinkMarkup.h"
#include "vci/installer/UserMessages.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* TITLE = "VESPRA Drive Connector Installer";
constexpr const char* LABEL = "Installing VESPRA Drive Connector";
// Comparing the result with an optional that holds a code fails on a timeout as well as on a
// different code.
constexpr int EXIT_SECONDS = 20;

std::string harness() { return (fs::path(VCI_TEST_ROOT) / "bin" / "linux64" / "windowharness").string(); }

// The real window on a private display, over a workflow of stand-in tasks.
class InstallerWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping here keeps the test body from running, so the tests need not ask for a display
        // themselves.
        if (!session.getFailure().empty()) {
            GTEST_SKIP() << "No display for the window: " << session.getFailure();
        }
    }

    // The caller owns the process and keeps it to ask for its exit. The name "harness" is the one
    // under which the tests later read harness.err.
    std::unique_ptr<installertest::ChildProcess> startHarness(const std::vector<std::string>& options) {
        std::vector<std::string> command{harness()};
        command.insert(command.end(), options.begin(), options.end());
        return session.start(command, "harness");
    }

    std::string log() const { return session.read("installer.log"); }

    // Declared before session, which takes its directory on construction; in reverse order, the
    // session is destroyed before the folder.
    installertest::TemporaryFolder temp;
    installertest::DesktopSession session{temp.directory()};
};

TEST_F(InstallerWindowTest, ProgressWindowShowsTitleLabelAndMarqueeCentredOnTheScreen) {
    // A minute of work keeps the window open during the checks; the test does not wait for the
    // end.
    auto run = startHarness({"--work-ms", "60000"});
    const std::string tree = session.waitForTree({"frame\t" + std::string(TITLE), "progress bar"});
    session.screenshot("progress-window");
    // Centred on 640, 400: 440 + 400 / 2 is 640, and 338 + 62 is 400, with half of 125 rounded
    // down.
    EXPECT_NE(tree.find("frame\t" + std::string(TITLE) + "\t\t440 338 400 125"), std::string::npos) << tree;
    EXPECT_NE(tree.find("label\t" + std::string(LABEL) + "\t" + LABEL), std::string::npos) << tree;
    // In screen coordinates; less the window's corner, the bar lies at 20, 50 and leaves 20 free
    // on both sides of its 360.
    EXPECT_NE(tree.find("progress bar\t\t\t460 388 360 10"), std::string::npos) << tree;
    EXPECT_EQ(session.geometry(TITLE), std::vector<int>({440, 338, 400, 125}));
}

TEST_F(InstallerWindowTest, WindowFollowsTheDisplayResolutionAndTheDisplayName) {
    // A font resolution of 144 dpi, as a desktop set to 150 % gives.
    auto run = session.start({harness(), "--work-ms", "60000", "--", "-connector.displayname", "Drive & Co"},
                             "harness", {{"GDK_DPI_SCALE", "1.5"}});
    const std::string tree = session.waitForTree({"frame\tDrive & Co Installer"});
    session.screenshot("progress-window-150");
    EXPECT_NE(tree.find("label\tInstalling Drive & Co"), std::string::npos) << tree;
    // 400 × 1.5 is 600 and 125 × 1.5 is 187.5, rounded up to 188. The centre stays where it is at
    // 100 %: 340 + 300 is 640 and 306 + 94 is 400.
    EXPECT_EQ(session.geometry("Drive & Co Installer"), std::vector<int>({340, 306, 600, 188}));
}

TEST_F(InstallerWindowTest, ClosingTheProgressWindowEndsTheRunAtOnceWith66) {
    // Ten minutes of work against a wait of 20 seconds: an exit in time can only come from the
    // close request.
    auto run = startHarness({"--work-ms", "600000"});
    session.waitForTree({"frame\t" + std::string(TITLE)});
    session.requestClose(TITLE);
    EXPECT_EQ(run->waitForExit(EXIT_SECONDS), std::optional<int>(66));
}

TEST_F(InstallerWindowTest, AlreadyInstalledNoticeWaitsForOkThenTheRunEndsWithZero) {
    auto run = startHarness({"--already-installed", "--after-window", "--", "-triggeredby", "user"});
    const std::string tree = session.waitForTree({"alert\tInformation", "push button\tOK"});
    session.screenshot("already-installed");
    EXPECT_NE(tree.find("label\t" + std::string(vci::ALREADY_INSTALLED_NOTICE)), std::string::npos) << tree;
    // The tree calls the alert "Information", while the window is found by its own title, so both
    // names are checked.
    EXPECT_FALSE(session.windowId("Already Installed").empty());
    // An empty result means the process still runs after a second; an exit with 0 would hold a
    // value and fail here.
    EXPECT_FALSE(run->waitForExit(1)) << "the run went on while the notice was open" << session.read("harness.err") << log();

    const auto ok = session.centreOf("push button", "OK");
    ASSERT_TRUE(ok);
    session.click(ok->first, ok->second);
    EXPECT_EQ(run->waitForExit(EXIT_SECONDS), std::optional<int>(0));
}

TEST_F(InstallerWindowTest, ErrorDialogOpensItsLinkAndOnlyOkEndsIt) {
    // The desktop's handler for web addresses records what it is asked to open.
    const fs::path opened = temp.directory() / "opened.txt";
    const fs::path opener = temp.directory() / "opener.sh";
    // The script appends, so an address opened twice would give two lines and fail the comparison
    // below. The stream is a temporary and closes with this statement, before anything runs the
    // script.
    std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << opened.string() << "'\n";
    fs::permissions(opener, fs::perms::owner_all);
    // This entry offers the script as a handler of https links, and mimeapps.list makes it the
    // default one; the entry's file name ties the two together.
    installertest::writeFile(temp.directory() / "data" / "applications" / "vci-test-opener.desktop",
                             "[Desktop Entry]\nType=Application\nName=Opener\nExec=" + opener.string() +
                                 " %u\nMimeType=x-scheme-handler/https;\n");
    installertest::writeFile(temp.directory() / "config" / "mimeapps.list",
                             "[Default Applications]\nx-scheme-handler/https=vci-test-opener.desktop\n");

    // The toolkit's leak when it opens a link is recognised only with exact
    // stacks, which slow every allocation down; the other runs go without them.
    const std::string exactStacks = "fast_unwind_on_malloc=0:" + session.getEnvironment().at("LSAN_OPTIONS");
    auto run = session.start({harness(), "--fail", "network", "--after-window"}, "harness",
                             {{"LSAN_OPTIONS", exactStacks}});
    const std::string visible = vci::LinkMarkup(vci::UserMessages::connectionText()).getVisibleText();
    const std::string tree = session.waitForTree({"dialog\tError", installertest::escapedForTree(visible), "push button\tOK"});
    session.screenshot("error-dialog");
    EXPECT_NE(tree.find("icon\tError"), std::string::npos) << tree << session.read("harness.err") << log();
    EXPECT_NE(tree.find("link"), std::string::npos) << tree;

    session.key("Error", "Escape");
    session.requestClose("Error");
    EXPECT_FALSE(run->waitForExit(1)) << "Escape or the close box ended the dialog";
    // A process that lives on with its dialog closed would pass the check above, so the dialog
    // itself is looked for again.
    EXPECT_NE(session.tree().find("dialog\tError"), std::string::npos);

    const auto link = session.pointOfText("this Support Article");
    ASSERT_TRUE(link);
    session.click(link->first, link->second);
    // The handler runs apart from the harness, so its file is polled for up to 100 × 100 ms, or 10
    // seconds. If nothing comes, the comparison below fails.
    for (int wait = 0; wait < 100 && installertest::readFile(opened).empty(); ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(installertest::readFile(opened), std::string(VCI_CONNECTION_HELP_URL) + "\n") << log();

    const auto ok = session.centreOf("push button", "OK");
    ASSERT_TRUE(ok);
    session.click(ok->first, ok->second);
    EXPECT_EQ(run->waitForExit(EXIT_SECONDS), std::optional<int>(77)) << session.read("harness.err");
}

TEST_F(InstallerWindowTest, NoticeSentBeforeTheWindowIsShownOnlyIfTheWindowComesInTime) {
    struct Case {
        const char* windowDelayMs;
        bool shown;
    };
    // Both notices go out as the workflow starts, before the window is made.
    for (const Case c : {Case{"300", true}, Case{"5000", false}}) {
        SCOPED_TRACE(c.windowDelayMs);
        // Both rounds use the same folder; a line logged in one must not count in the other.
        fs::remove(temp.directory() / "installer.log");
        // The messenger looks five times, 500 ms apart, and so gives up after about 2.5 seconds: a
        // window delayed by 300 ms is in time, one delayed by 5000 ms is not.
        auto run = startHarness({"--already-installed", "--window-delay-ms", c.windowDelayMs, "--", "-triggeredby",
                                 "user"});
        if (c.shown) {
            const std::string tree = session.waitForTree({"alert\tInformation", "push button\tOK"});
            const auto ok = session.centreOf("push button", "OK");
            ASSERT_TRUE(ok) << tree << session.read("harness.err") << log();
            session.click(ok->first, ok->second);
        }
        EXPECT_EQ(run->waitForExit(EXIT_SECONDS), std::optional<int>(0));
        // Checks both directions: the line must be missing when the notice was shown and present
        // when it was not.
        EXPECT_EQ(log().find(vci::MESSAGE_NOT_SHOWN_LINE) == std::string::npos, c.shown) << log();
    }
}

TEST_F(InstallerWindowTest, InteractiveRunWithoutADisplayRunsAsASilentOne) {
    // Two ways to have no display: none named, and one named that cannot be opened.
    for (const char* display : {"", ":65000"}) {
        SCOPED_TRACE(display);
        fs::remove(temp.directory() / "installer.log");
        auto environment = session.getEnvironment();
        // Changes a copy, so the session keeps its display and the child gets the other settings
        // as they are.
        environment[vci::ENV_DISPLAY] = display;
        installertest::ChildProcess run({harness(), "--already-installed", "--", "-triggeredby", "user"},
                                        environment, temp.directory() / "silent.out", temp.directory() / "silent.err");
        EXPECT_EQ(run.waitForExit(EXIT_SECONDS), std::optional<int>(0));
        // The whole output is compared, so the notice must appear once and alone; the run ends
        // without a click.
        EXPECT_EQ(installertest::readFile(temp.directory() / "silent.out"),
                  std::string(vci::ALREADY_INSTALLED_NOTICE) + "\n");
        EXPECT_NE(log().find(vci::NO_WINDOW_LINE), std::string::npos) << log();
    }
}

}  // namespace
