/*
 * Runs the staged installer with real windows on a private display and checks what a user sees and
 * how the run ends. The fixture joins a desktop session with an end-to-end world: startInstaller
 * lays the world's environment over the session's, the tests then read the accessibility tree,
 * click or close, and compare the exit code. One test holds the release service's answer back to
 * keep the progress window open; the others wait on a notice and on an error dialog. Without a
 * display the tests are skipped.
 */
#include <Poco/Event.h>
#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPRequestHandlerFactory.h>
#include <Poco/Net/HTTPServer.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Net/ServerSocket.h>

#include <chrono>
#include <thread>

#include "window/DesktopSession.h"
#include "EndToEndWorld.h"
#include "vci/constants/EnvironmentVariables.h"
#include "vci/constants/LogTexts.h"
#include "vci/installer/LinkMarkup.h"
#include "vci/installer/UserMessages.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* TITLE = "VESPRA Drive Connector Installer";
constexpr const char* LABEL = "Installing VESPRA Drive Connector";
constexpr const char* RELEASE_DATA_PATH = "/releasedata/VCI/latest";
// A whole installer run under the sanitizers on a busy machine takes a while
// before its window or dialog shows.
constexpr int SHOW_SECONDS = 90;
constexpr int EXIT_SECONDS = 30;
constexpr int CHANGE_SECONDS = 20;

// A release service that takes the release-data request and holds its answer
// until it goes, so an installer waits on it as it would on a slow network.
class HeldReleaseService {
public:
    // Port 0 lets the system choose a free port, which baseUrl reads back from the server. The
    // server takes ownership of the factory and the parameters. state must be declared before
    // server, because the factory receives it while server is being built.
    HeldReleaseService()
        : state(std::make_shared<State>()),
          server(new Factory(state), Poco::Net::ServerSocket(Poco::Net::SocketAddress("127.0.0.1", 0)),
                 new Poco::Net::HTTPServerParams) {
        server.start();
    }
    ~HeldReleaseService() {
        // Waiting handlers are let go before the server stops; otherwise one could sit in its wait
        // for up to ten minutes.
        state->released.set();
        server.stopAll(true);
    }
    HeldReleaseService(const HeldReleaseService&) = delete;
    HeldReleaseService& operator=(const HeldReleaseService&) = delete;

    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(server.port()) + "/"; }
    // Waits up to 90,000 milliseconds and gives false if no request came.
    bool waitForRequest() { return state->asked.tryWait(SHOW_SECONDS * 1000); }

private:
    // Outlives the server: handler threads may still hold it while it stops.
    struct State {
        // false makes an event that stays set once it is set. A request that arrives before
        // waitForRequest is called is therefore not lost, and one release wakes all the handlers
        // that wait.
        Poco::Event asked{false};
        Poco::Event released{false};
    };

    class Handler : public Poco::Net::HTTPRequestHandler {
    public:
        explicit Handler(std::shared_ptr<State> state) : state(std::move(state)) {}
        void handleRequest(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response) override {
            // Only the release-data request is held; anything else gets its 503 at once. The wait
            // has a limit of ten minutes, so a handler thread cannot stay forever.
            if (request.getMethod() == Poco::Net::HTTPRequest::HTTP_POST && request.getURI() == RELEASE_DATA_PATH) {
                state->asked.set();
                state->released.tryWait(10 * 60 * 1000);
            }
            response.setStatusAndReason(Poco::Net::HTTPResponse::HTTP_SERVICE_UNAVAILABLE);
            response.setContentLength(0);
            try {
                response.send();
            } catch (const Poco::Exception&) {
                // The installer that asked is usually gone by then.
            }
        }

    private:
        std::shared_ptr<State> state;
    };

    class Factory : public Poco::Net::HTTPRequestHandlerFactory {
    public:
        explicit Factory(std::shared_ptr<State> state) : state(std::move(state)) {}
        Poco::Net::HTTPRequestHandler* createRequestHandler(const Poco::Net::HTTPServerRequest&) override {
            // The server deletes the handler after the request, while the handler's share in state
            // keeps the events alive for as long as it needs them.
            return new Handler(state);
        }

    private:
        std::shared_ptr<State> state;
    };

    std::shared_ptr<State> state;
    Poco::Net::HTTPServer server;
};

// The staged installer run interactively by a user with a private display, in a
// world of its own: its home, data, temporary folder and log, and the release
// service the world gives it.
class InstallerProgramWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The session is a member and has already tried to start its display by now, so its
        // failure is known before the test body runs.
        if (!session.getFailure().empty()) {
            GTEST_SKIP() << "No display for the window: " << session.getFailure();
        }
    }

    std::unique_ptr<installertest::ChildProcess> startInstaller(const std::vector<std::string>& arguments,
                                                                const std::string& service = "") {
        // An empty service leaves the world's own setting as it is. Where the world and the
        // session set the same variable, the world's value reaches the installer.
        auto environment = world.environment();
        if (!service.empty()) {
            environment[vci::ENV_SERVICE] = service;
        }
        std::vector<std::string> command{world.installerProgram()};
        command.insert(command.end(), arguments.begin(), arguments.end());
        return session.start(command, "installer", environment);
    }

    std::string diagnosis() const { return session.read("installer.err") + world.log(); }

    // Clicks the dialog's OK button as the tree shows it.
    void pressOk() const {
        const auto ok = session.centreOf("push button", "OK");
        // A failed assertion leaves only this helper; the test goes on to its check of the exit
        // code.
        ASSERT_TRUE(ok) << session.tree();
        session.click(ok->first, ok->second);
    }

    // temp comes before session, which puts its files there; destruction runs the other way, so
    // the session's processes end before the folder's owner goes.
    installertest::TemporaryFolder temp;
    installertest::DesktopSession session{temp.directory()};
    EndToEndWorld world;
};

TEST_F(InstallerProgramWindowTest, ProgressWindowPulsesWhileTheServiceAnswersAndClosingItEndsTheRunWith66) {
    // Declared before run, so that if the test stops early the installer is ended before the
    // service lets its request go.
    HeldReleaseService service;
    auto run = startInstaller({}, service.baseUrl());
    // Once the request has arrived the installer is waiting for an answer that does not come, so
    // the progress window has to stay open for the checks below.
    ASSERT_TRUE(service.waitForRequest()) << diagnosis();

    const std::string tree = session.waitForTree({"frame\t" + std::string(TITLE), "progress bar"}, SHOW_SECONDS);
    session.screenshot("installer-progress-window");
    EXPECT_NE(tree.find("label\t" + std::string(LABEL) + "\t" + LABEL), std::string::npos) << tree << diagnosis();
    EXPECT_FALSE(session.windowId(TITLE).empty());

    // The bar moves on its own while nothing else happens.
    const auto bar = session.centreOf("progress bar", "");
    ASSERT_TRUE(bar) << tree;
    // A strip 300 pixels wide and 4 high around the bar's centre. With the centre at 640, 400 it
    // begins at 490, 398.
    const auto strip = [&] { return session.pixels(bar->first - 150, bar->second - 2, 300, 4); };
    const std::string before = strip();
    bool moved = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(CHANGE_SECONDS);
    // Each new strip is compared with the first one, and a single difference is enough; the loop
    // gives up after 20 seconds.
    while (!moved && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        moved = strip() != before;
    }
    EXPECT_TRUE(moved) << "the progress bar stood still";
    // A wait of 0 seconds only asks whether the program has already ended.
    EXPECT_FALSE(run->waitForExit(0)) << diagnosis();

    session.requestClose(TITLE);
    EXPECT_EQ(run->waitForExit(EXIT_SECONDS), std::optional<int>(66)) << diagnosis();
    // The worker was still waiting for the service, yet the log is ended.
    const std::string log = world.log();
    const std::string ending = std::string("] ") + vci::LOG_COMPLETED_LINE + "\n";
    // The size is compared first because the subtraction is unsigned: for a log shorter than the
    // ending it would wrap round to a huge position, and compare would throw.
    EXPECT_TRUE(log.size() >= ending.size() && log.compare(log.size() - ending.size(), ending.size(), ending) == 0)
        << log;
}

TEST_F(InstallerProgramWindowTest, AlreadyInstalledNoticeWaitsForOkThenTheRunEndsWithZero) {
    world.makeRelease(world.builtConnectorVersion(), world.builtInstallerVersion());
    world.startService();
    // The silent run installs the versions the release offers, so the second run finds them in
    // place and has only the notice to show.
    const EndToEndWorld::Run first = world.runInstaller({"-mode", "silent"});
    ASSERT_EQ(first.exitCode, 0) << first.err << world.log();

    auto run = startInstaller({"-triggeredby", "user"});
    const std::string tree = session.waitForTree({"alert\tInformation", "push button\tOK"}, SHOW_SECONDS);
    session.screenshot("installer-already-installed");
    EXPECT_NE(tree.find("label\t" + std::string(vci::ALREADY_INSTALLED_NOTICE)), std::string::npos)
        << tree << diagnosis();
    EXPECT_FALSE(session.windowId("Already Installed").empty());
    // The program gets one second in which it could wrongly go on without an answer.
    EXPECT_FALSE(run->waitForExit(1)) << "the run went on while the notice was open" << diagnosis();

    pressOk();
    EXPECT_EQ(run->waitForExit(EXIT_SECONDS), std::optional<int>(0)) << diagnosis();
}

TEST_F(InstallerProgramWindowTest, UnreachableServiceShowsTheErrorWithItsLinkAndOkEndsTheRunWith77) {
    // startService is not called in this test, so the installer's request finds no release
    // service.
    auto run = startInstaller({});
    // The tree shows the message as a user reads it, without the link's markup and with line
    // breaks escaped, so the expected text is put through the same two steps.
    const std::string visible = vci::LinkMarkup(vci::UserMessages::connectionText()).getVisibleText();
    const std::string tree =
        session.waitForTree({"dialog\tError", installertest::escapedForTree(visible), "push button\tOK"}, SHOW_SECONDS);
    session.screenshot("installer-error-dialog");
    EXPECT_NE(tree.find(installertest::escapedForTree(visible)), std::string::npos) << tree << diagnosis();
    EXPECT_NE(tree.find("icon\tError"), std::string::npos) << tree;
    EXPECT_NE(tree.find("link"), std::string::npos) << tree;
    // Asks the probe for the place of the link's words on the screen, which shows that they are
    // laid out in the dialog and not merely present in the tree.
    EXPECT_TRUE(session.pointOfText("this Support Article")) << tree;
    EXPECT_FALSE(run->waitForExit(1)) << "the run ended while the error was open" << diagnosis();

    pressOk();
    EXPECT_EQ(run->waitForExit(EXIT_SECONDS), std::optional<int>(77)) << diagnosis();
    EXPECT_NE(world.log().find("Network exception happened"), std::string::npos) << world.log();
}

}  // namespace
