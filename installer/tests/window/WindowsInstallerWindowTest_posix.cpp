// The Windows build's window as a user meets it: the window harness of that
// build runs under Wine on a private X display, a probe of the same build reads
// the desktop through the window manager's calls, and xdotool clicks and types.
// Run when VCI_WINDOWS_BUILD_DIR names a mingw build folder.
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "window/DesktopSession.h"
#include "vci/constants/EnvironmentVariables.h"
#include "vci/constants/LogTexts.h"
#include "vci/installer/LinkMarkup.h"
#include "vci/installer/UserMessages.h"
#include "vci/testsupport/Files.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* TITLE = "VESPRA Drive Connector Installer";
constexpr const char* LABEL = "Installing VESPRA Drive Connector";
constexpr const char* DIALOG_CLASS = "#32770";
constexpr int EXIT_SECONDS = 30;
// The probe's wait, within the desktop session's limit for one tool run.
constexpr int WAIT_SECONDS = 12;

std::string windowsPath(const fs::path& path) {
    std::string text = "Z:" + path.string();
    for (char& c : text) {
        if (c == '/') c = '\\';
    }
    return text;
}

// The probe writes the line breaks of a text as "\n".
std::string oneLine(const std::string& text) {
    std::string result;
    for (const char c : text) result += c == '\n' ? std::string("\\n") : std::string(1, c);
    return result;
}

std::vector<std::string> fieldsOf(const std::string& line) {
    std::vector<std::string> fields;
    std::istringstream parts(line);
    std::string field;
    while (std::getline(parts, field, '\t')) fields.push_back(field);
    return fields;
}

std::vector<int> numbersOf(const std::string& text) {
    std::vector<int> numbers;
    std::istringstream in(text);
    int number = 0;
    while (in >> number) numbers.push_back(number);
    return numbers;
}

// A control in the probe's tree, found by class and control id.
struct Control {
    std::string text;
    std::vector<int> inParent;  // x y width height in the parent's client area
    std::vector<int> onScreen;
    std::string style;

    std::pair<int, int> centre() const { return {onScreen[0] + onScreen[2] / 2, onScreen[1] + onScreen[3] / 2}; }
};

std::optional<Control> controlIn(const std::string& tree, const std::string& className, int id) {
    std::istringstream lines(tree);
    std::string line;
    while (std::getline(lines, line)) {
        const auto fields = fieldsOf(line);
        if (fields.size() == 7 && fields[0] == "child" && fields[1] == className && fields[2] == std::to_string(id)) {
            return Control{fields[3], numbersOf(fields[4]), numbersOf(fields[5]), fields[6]};
        }
    }
    return std::nullopt;
}

std::string windowLine(const std::string& className, const std::string& title) {
    return "window\t" + className + "\t" + title + "\t";
}

class WindowsInstallerWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* build = std::getenv("VCI_WINDOWS_BUILD_DIR");
        if (build == nullptr || *build == '\0') GTEST_SKIP() << "VCI_WINDOWS_BUILD_DIR names no Windows build";
        if (!session.getFailure().empty()) GTEST_SKIP() << "No display for the window: " << session.getFailure();
        buildDir = build;
        if (prefix.empty()) prefix = buildDir + "/wine-prefix";
        // Wine's desktop belongs to the display its first program found: one made
        // for this session's display, with this test's screen resolution and its
        // handler of web addresses, which records what it is asked to open.
        stopWine();
        installertest::writeFile(opener, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + opened.string() + "'\n");
        fs::permissions(opener, fs::perms::owner_all);
        setDesktop(dpi(), opener.string());
    }

    void TearDown() override {
        if (buildDir.empty()) return;
        stopWine();
        setDesktop(96, "");
        stopWine();
    }

    // The resolution the desktop gets: 96 dpi, unless a test says otherwise.
    virtual int dpi() const { return 96; }

    // Wine finds its server through the temporary folder: every program of the
    // prefix runs with the same one, the machine's, so that one server holds
    // the prefix and its registry.
    // A prefix's user is named after USER (see inProfileOf): every program of
    // the prefix runs with it.
    std::vector<std::string> underWine(const std::string& program, const std::vector<std::string>& arguments) const {
        std::vector<std::string> command{"env", "-u", "TMPDIR"};
        if (!wineUser.empty()) command.insert(command.end(), {"USER=" + wineUser, "LOGNAME=" + wineUser});
        command.insert(command.end(), {VCI_WINE_RUN, "--build-dir", buildDir, "--prefix", prefix, "--", program});
        command.insert(command.end(), arguments.begin(), arguments.end());
        return command;
    }

    // Runs the desktop of the build's prefix for a user of that name, which
    // Wine names the profile after when it makes the prefix: call before SetUp.
    void inProfileOf(const std::string& user) {
        wineUser = user;
        const char* build = std::getenv("VCI_WINDOWS_BUILD_DIR");
        if (build != nullptr) prefix = std::string(build) + "/wine-prefix-named-user";
    }
    fs::path profile() const { return fs::u8path(prefix + "/drive_c/users/" + wineUser); }

    // The harness and the properties it reads copied into `folder` as a stage
    // holds them; returns the program as Windows names it (on C: below the prefix).
    std::string stageHarnessIn(const fs::path& folder) const {
        fs::create_directories(folder / "bin" / "win64");
        fs::copy_file(testProgram("windowharness"), folder / "bin" / "win64" / "windowharness.exe");
        fs::copy(fs::path(buildDir) / "testroot" / "props", folder / "props");
        const fs::path program = folder / "bin" / "win64" / "windowharness.exe";
        const std::string driveC = prefix + "/drive_c/";
        const std::string unixPath = program.u8string();
        if (unixPath.rfind(driveC, 0) != 0) return windowsPath(program);
        std::string windows = "C:\\" + unixPath.substr(driveC.size());
        for (char& c : windows) {
            if (c == '/') c = '\\';
        }
        return windows;
    }

    std::string testProgram(const std::string& name) const { return buildDir + "/testroot/bin/win64/" + name + ".exe"; }

    void stopWine() const {
        for (const char* option : {"-k", "-w"}) {
            session.run({"env", "-u", "TMPDIR", "WINEPREFIX=" + prefix, "wineserver", option});
        }
    }

    // The screen resolution and the program Wine opens web addresses with (none
    // for Wine's own choice), in the prefix's registry.
    void setDesktop(int resolution, const std::string& browser) const {
        std::ostringstream text;
        text << "REGEDIT4\n\n[HKEY_CURRENT_USER\\Control Panel\\Desktop]\n\"LogPixels\"=dword:" << std::hex
             << resolution << "\n\n[HKEY_CURRENT_USER\\Software\\Wine\\WineBrowser]\n\"Browsers\"=";
        text << (browser.empty() ? std::string("-") : "\"" + browser + "\"") << "\n";
        const fs::path file = temp.directory() / "desktop.reg";
        installertest::writeFile(file, text.str());
        session.run(underWine("reg", {"import", windowsPath(file)}));
    }

    std::unique_ptr<installertest::ChildProcess> startHarness(const std::vector<std::string>& options,
                                                              const std::string& program = "") {
        return session.start(underWine(program.empty() ? testProgram("windowharness") : program, options), "harness",
                             {{vci::ENV_DEBUG_LOG, windowsPath(temp.directory() / "installer.log")},
                              {vci::ENV_INSTALL_ROOT, windowsPath(temp.directory() / "install")}});
    }

    std::string probe(const std::vector<std::string>& arguments) const {
        return session.run(underWine(testProgram("windowprobe"), arguments));
    }

    std::string waitForTree(const std::vector<std::string>& pieces) const {
        std::vector<std::string> arguments{"wait", std::to_string(WAIT_SECONDS)};
        arguments.insert(arguments.end(), pieces.begin(), pieces.end());
        return probe(arguments);
    }

    void clickCloseBox(const std::string& title) const {
        const auto point = numbersOf(probe({"closebox", title}));
        ASSERT_EQ(point.size(), 2u) << "no close box on " << title;
        session.click(point[0], point[1]);
    }

    void click(const Control& control) const { session.click(control.centre().first, control.centre().second); }

    std::string log() const { return vci::testsupport::readText(temp.directory() / "installer.log"); }
    std::string openedAddresses() const { return installertest::readFile(opened); }

    // The title and the label of the harness started from a stage in `folder`:
    // they name the product its properties give, so the stage's properties were
    // found through the program's own path, names and all.
    void expectTitleAndLabelOfAStageIn(const fs::path& folder, const std::string& screenshot) {
        auto run = startHarness({"--work-ms", "60000"}, stageHarnessIn(folder));
        const std::string tree = waitForTree({windowLine("tqfvci", TITLE), LABEL});
        session.screenshot(screenshot);
        EXPECT_NE(tree.find(windowLine("tqfvci", TITLE)), std::string::npos) << tree << log();
        const auto label = controlIn(tree, "Static", 0);
        ASSERT_TRUE(label) << tree << log();
        EXPECT_EQ(label->text, LABEL);
    }

    installertest::TemporaryFolder temp;
    installertest::DesktopSession session{temp.directory()};
    std::string buildDir;
    std::string prefix;
    std::string wineUser;
    const fs::path opener = temp.directory() / "opener.sh";
    const fs::path opened = temp.directory() / "opened.txt";
};

TEST_F(WindowsInstallerWindowTest, ProgressWindowShowsItsClassTitleLabelAndARunningMarquee) {
    auto run = startHarness({"--work-ms", "60000"});
    const std::string tree = waitForTree({windowLine("tqfvci", TITLE), "msctls_progress32", LABEL});
    session.screenshot("windows-progress-window");
    EXPECT_NE(tree.find(windowLine("tqfvci", TITLE) + "440 338 400 125\n"), std::string::npos) << tree;
    EXPECT_EQ(session.geometry(TITLE), std::vector<int>({440, 338, 400, 125}));

    const auto bar = controlIn(tree, "msctls_progress32", 0);
    ASSERT_TRUE(bar) << tree;
    EXPECT_EQ(bar->inParent, std::vector<int>({20, 50, 360, 10}));
    EXPECT_EQ(bar->style, "50000008") << "a visible child in marquee mode";
    const auto label = controlIn(tree, "Static", 0);
    ASSERT_TRUE(label) << tree;
    EXPECT_EQ(label->text, LABEL);
    EXPECT_EQ(label->inParent, std::vector<int>({0, 20, 400, 50}));

    // The marquee moves: the bar's pixels a second apart differ.
    const auto& box = bar->onScreen;
    const std::string before = session.pixels(box[0], box[1], box[2], box[3]);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    session.screenshot("windows-progress-window-later");
    EXPECT_NE(session.pixels(box[0], box[1], box[2], box[3]), before);
}

TEST_F(WindowsInstallerWindowTest, TitleAndLabelComeFromAStageBelowANonAsciiFolder) {
    expectTitleAndLabelOfAStageIn(temp.directory() / fs::u8path(vci::testsupport::NON_ASCII_NAME),
                                  "windows-progress-window-non-ascii-stage");
}

// The desktop of a prefix whose user, and so the profile, has a non-ASCII name,
// with the stage in that profile.
class WindowsInstallerWindowInANonAsciiProfileTest : public WindowsInstallerWindowTest {
protected:
    void SetUp() override {
        inProfileOf(vci::testsupport::NON_ASCII_USER);
        WindowsInstallerWindowTest::SetUp();
    }
};

TEST_F(WindowsInstallerWindowInANonAsciiProfileTest, TitleAndLabelComeFromAStageInTheProfile) {
    const fs::path folder = profile() / fs::u8path(vci::testsupport::NON_ASCII_NAME);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    expectTitleAndLabelOfAStageIn(folder, "windows-progress-window-non-ascii-profile");
    fs::remove_all(folder, ignored);
}

class WindowsInstallerWindowAt144DpiTest : public WindowsInstallerWindowTest {
protected:
    int dpi() const override { return 144; }
};

TEST_F(WindowsInstallerWindowAt144DpiTest, WindowFollowsTheResolutionAndTheDisplayName) {
    auto run = startHarness({"--work-ms", "60000", "--", "-connector.displayname", "Drive & Co"});
    const std::string tree = waitForTree({windowLine("tqfvci", "Drive & Co Installer"), "msctls_progress32"});
    session.screenshot("windows-progress-window-150");
    // 125 × 150 % is 187.5, which rounds to 188.
    EXPECT_NE(tree.find(windowLine("tqfvci", "Drive & Co Installer") + "340 306 600 188\n"), std::string::npos)
        << tree;
    const auto bar = controlIn(tree, "msctls_progress32", 0);
    ASSERT_TRUE(bar) << tree;
    EXPECT_EQ(bar->inParent, std::vector<int>({30, 75, 540, 15}));
    const auto label = controlIn(tree, "Static", 0);
    ASSERT_TRUE(label) << tree;
    EXPECT_EQ(label->text, "Installing Drive & Co");
    EXPECT_EQ(label->inParent, std::vector<int>({0, 30, 600, 75}));
    EXPECT_EQ(label->style, "50080081") << "centred, and an & shown as it is";
}

TEST_F(WindowsInstallerWindowTest, ClosingTheProgressWindowEndsTheRunAtOnceWith66) {
    auto run = startHarness({"--work-ms", "600000"});
    waitForTree({windowLine("tqfvci", TITLE)});
    clickCloseBox(TITLE);
    EXPECT_EQ(run->waitForExit(EXIT_SECONDS), std::optional<int>(66)) << session.read("harness.err");
}

TEST_F(WindowsInstallerWindowTest, NoticeFromTheWorkerWaitsForOkThenTheRunEndsWithZero) {
    auto run = startHarness({"--already-installed", "--after-window", "--", "-triggeredby", "user"});
    const std::string tree = waitForTree({windowLine(DIALOG_CLASS, "Already Installed"), "\tOK\t"});
    session.screenshot("windows-already-installed");
    EXPECT_NE(tree.find("\t" + std::string(vci::ALREADY_INSTALLED_NOTICE) + "\t"), std::string::npos)
        << tree;
    EXPECT_FALSE(run->waitForExit(1)) << "the run went on while the notice was open" << log();

    const auto ok = controlIn(tree, "Button", 1);
    ASSERT_TRUE(ok) << tree;
    click(*ok);
    EXPECT_EQ(run->waitForExit(EXIT_SECONDS), std::optional<int>(0)) << log();
}

TEST_F(WindowsInstallerWindowTest, ErrorDialogOpensItsLinkAndOnlyOkEndsIt) {
    auto run = startHarness({"--fail", "network", "--after-window"});
    const std::string tree = waitForTree({windowLine(DIALOG_CLASS, "Error"), "\tSysLink\t105\t", "\tOK\t"});
    session.screenshot("windows-error-dialog");
    const auto link = controlIn(tree, "SysLink", 105);
    ASSERT_TRUE(link) << tree << log();
    std::string expectedText = oneLine(vci::UserMessages::connectionText());
    const std::string thisBuildAddress = VCI_CONNECTION_HELP_URL;
    expectedText.replace(expectedText.find(thisBuildAddress), thisBuildAddress.size(), VCI_WINDOWS_CONNECTION_HELP_URL);
    EXPECT_EQ(link->text, expectedText);
    const auto icon = controlIn(tree, "Static", -1);
    ASSERT_TRUE(icon) << tree;
    EXPECT_EQ(icon->style, "50000003") << "an icon control";
    const auto ok = controlIn(tree, "Button", 1);
    ASSERT_TRUE(ok) << tree;

    session.key("Error", "Escape");
    clickCloseBox("Error");
    EXPECT_FALSE(run->waitForExit(1)) << "Escape or the close box ended the dialog";
    EXPECT_NE(probe({"tree"}).find(windowLine(DIALOG_CLASS, "Error")), std::string::npos);

    // The link is the text the control draws in its link colour.
    const auto& box = link->onScreen;
    std::istringstream pixels(session.pixels(box[0], box[1], box[2], box[3]));
    std::optional<std::pair<int, int>> linkPoint;
    unsigned long pixel = 0;
    for (int index = 0; pixels >> pixel && !linkPoint; ++index) {
        const unsigned long red = (pixel >> 16) & 0xff, blue = pixel & 0xff;
        if (blue > 200 && red < 100) linkPoint = std::make_pair(box[0] + index % box[2], box[1] + index / box[2]);
    }
    ASSERT_TRUE(linkPoint) << "no link drawn in " << link->text;
    const std::string address = std::string(VCI_WINDOWS_CONNECTION_HELP_URL) + "\n";
    const auto waitForAddresses = [this](std::size_t count) {
        for (int wait = 0; wait < 100 && openedAddresses().size() < count; ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return openedAddresses();
    };
    session.click(linkPoint->first, linkPoint->second);
    EXPECT_EQ(waitForAddresses(address.size()), address) << log();
    // Enter on the focused link opens it too; the keyboard reaches the dialog.
    session.run({"xdotool", "key", "Return"});
    EXPECT_EQ(waitForAddresses(2 * address.size()), address + address) << log();

    click(*ok);
    EXPECT_EQ(run->waitForExit(EXIT_SECONDS), std::optional<int>(77)) << log();
}

TEST_F(WindowsInstallerWindowTest, NoticeSentBeforeTheWindowIsShownOnlyIfTheWindowComesInTime) {
    struct Case {
        const char* windowDelayMs;
        bool shown;
    };
    // The notice goes out as the workflow starts, before the window is made.
    for (const Case c : {Case{"300", true}, Case{"5000", false}}) {
        SCOPED_TRACE(c.windowDelayMs);
        fs::remove(temp.directory() / "installer.log");
        auto run = startHarness(
            {"--already-installed", "--window-delay-ms", c.windowDelayMs, "--", "-triggeredby", "user"});
        if (c.shown) {
            const std::string tree = waitForTree({windowLine(DIALOG_CLASS, "Already Installed"), "\tOK\t"});
            const auto ok = controlIn(tree, "Button", 1);
            ASSERT_TRUE(ok) << tree << log();
            click(*ok);
        }
        EXPECT_EQ(run->waitForExit(EXIT_SECONDS), std::optional<int>(0));
        EXPECT_EQ(log().find(vci::MESSAGE_NOT_SHOWN_LINE) == std::string::npos, c.shown) << log();
    }
}

}  // namespace
