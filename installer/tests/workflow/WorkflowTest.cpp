#include <stdexcept>

#include "InstallerTestSupport.h"
#include "vci/PlatformProfile.h"
#include "vci/VciConstants.h"
#include "vci/VciException.h"
#include "vci/WebServiceClientException.h"
#include "vci/installer/UserMessages.h"
#include "vci/installer/Workflow.h"

using installertest::WorkflowExitCodeTest;
using installertest::WorkflowFixture;
using Calls = std::vector<std::string>;

namespace {

class WorkflowTest : public WorkflowFixture {};

const std::string NOTICE = vci::ALREADY_INSTALLED_NOTICE;

TEST_F(WorkflowTest, PicksOnePathAndEndsWithZero) {
    struct Case {
        const char* name;
        std::vector<std::string> commandLine;
        bool rollover;
        bool alreadyInstalled;
        Calls calls;
        std::string out;
    };
    const Case cases[] = {
        {"download only, even with a pending update",
         {"-workflow", "downloadonly"},
         true,
         true,
         {"download"},
         ""},
        {"not installed yet", {"-mode", "silent"}, false, false, {"shouldGrabUpdateFromWeb", "isAlreadyInstalled", "install"}, ""},
        {"installed, but a pending update that is not newer than this run",
         {},
         true,
         true,
         {"shouldGrabUpdateFromWeb", "isAlreadyInstalled", "install"},
         ""},
        {"installed, no triggering reason: Drive sync only",
         {},
         false,
         true,
         {"shouldGrabUpdateFromWeb", "isAlreadyInstalled", "setupVespraDriveSync"},
         ""},
        {"installed, with a triggering reason: the notice",
         {"-triggeredby", "scheduler"},
         false,
         true,
         {"shouldGrabUpdateFromWeb", "isAlreadyInstalled"},
         NOTICE + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tasks = installertest::FakeTasks();
        tasks.alreadyInstalled = c.alreadyInstalled;
        manager.rollover = c.rollover;
        manager.pendingIsNewer = false;
        exitCode = 66;

        EXPECT_EQ(runWorkflow(c.commandLine), 0);
        EXPECT_EQ(tasks.calls, c.calls);
        EXPECT_EQ(out, c.out);
        EXPECT_EQ(err, "");
    }
    EXPECT_NE(log().find("] " + NOTICE + "\n"), std::string::npos);
}

TEST_F(WorkflowTest, MapsEachFailureToItsExitCodeLogLineAndUserText) {
    const std::string general = vci::UserMessages::generalText();
    const std::string connection = vci::UserMessages::connectionText();
    struct Case {
        const char* name;
        const char* failingTask;
        std::function<void()> failure;
        int exitCode;
        std::string logLine;
        std::string userText;
        Calls calls;
    };
    const Case cases[] = {
        {"unreachable service while checking",
         "shouldGrabUpdateFromWeb",
         [] { throw vci::WebServiceClientException("connect refused"); },
         77,
         "Network exception happened\n\tconnect refused",
         connection,
         {"shouldGrabUpdateFromWeb", "shouldStartOldVESPRAConnector", "startOldVESPRAConnector"}},
        {"unreachable service while installing",
         "install",
         [] { throw vci::WebServiceClientException("timed out"); },
         77,
         "Network exception happened\n\ttimed out",
         connection,
         {"shouldGrabUpdateFromWeb", "isAlreadyInstalled", "install", "performCleanupForReinstallation",
          "shouldStartOldVESPRAConnector", "startOldVESPRAConnector"}},
        {"connector did not start after an upgrade",
         "install",
         [] { throw vci::VciException("start refused", 55); },
         55,
         "Exception happened!\n\tstart refused",
         general,
         {"shouldGrabUpdateFromWeb", "isAlreadyInstalled", "install", "performCleanupForReinstallation",
          "shouldStartOldVESPRAConnector", "startOldVESPRAConnector"}},
        {"connector did not start on a first installation: nothing to clean up",
         "install",
         [] { throw vci::VciException("first start refused", 3); },
         3,
         "Exception happened!\n\tfirst start refused",
         general,
         {"shouldGrabUpdateFromWeb", "isAlreadyInstalled", "install", "shouldStartOldVESPRAConnector",
          "startOldVESPRAConnector"}},
        {"any other standard exception while installing",
         "install",
         [] { throw std::runtime_error("disk full"); },
         99,
         "Exception happened!\n\tdisk full",
         general,
         {"shouldGrabUpdateFromWeb", "isAlreadyInstalled", "install", "performCleanupForReinstallation",
          "shouldStartOldVESPRAConnector", "startOldVESPRAConnector"}},
        {"something that is not a standard exception",
         "install",
         [] { throw 42; },
         99,
         "Exception happened!\n\tUnknown exception",
         general,
         {"shouldGrabUpdateFromWeb", "isAlreadyInstalled", "install", "performCleanupForReinstallation",
          "shouldStartOldVESPRAConnector", "startOldVESPRAConnector"}},
        {"Drive sync set-up failed",
         "setupVespraDriveSync",
         [] { throw vci::VciException("sync refused", 44); },
         44,
         "Exception happened!\n\tsync refused",
         general,
         {"shouldGrabUpdateFromWeb", "isAlreadyInstalled", "setupVespraDriveSync", "shouldStartOldVESPRAConnector",
          "startOldVESPRAConnector"}},
        {"download-only run failed",
         "download",
         [] { throw std::invalid_argument("no packages"); },
         99,
         "Exception happened!\n\tno packages",
         general,
         {"download", "shouldStartOldVESPRAConnector", "startOldVESPRAConnector"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t logBefore = log().size();
        tasks = installertest::FakeTasks();
        tasks.alreadyInstalled = c.failingTask != std::string("install");
        tasks.startOld = true;
        tasks.failures[c.failingTask] = c.failure;
        exitCode = 66;

        std::vector<std::string> commandLine{"-oldconnectorversion", "v1.7.0.11"};
        if (c.failingTask == std::string("download")) {
            commandLine.insert(commandLine.end(), {"-workflow", "downloadonly"});
        }

        EXPECT_EQ(runWorkflow(commandLine), c.exitCode);
        EXPECT_EQ(tasks.calls, c.calls);
        EXPECT_EQ(err, c.userText + "\n");
        EXPECT_EQ(out, "");
        const std::string text = log().substr(logBefore);
        const auto handlerLine = text.find("] " + c.logLine + "\n");
        ASSERT_NE(handlerLine, std::string::npos) << text;
        // The user text follows the handler's own line.
        EXPECT_NE(text.find("] " + c.userText + "\n", handlerLine), std::string::npos) << text;
        const bool installFailed = c.failingTask == std::string("install");
        const std::string failedInstall = std::string("] Failed to install connector version ") +
                                          properties->getConnectorVersionAsString() + vci::LOCATION_SEPARATOR +
                                          properties->getInstallLocation() + "\n";
        EXPECT_EQ(text.find(failedInstall) != std::string::npos, installFailed) << text;
    }
}

TEST_F(WorkflowTest, UserTextsCarryTheSupportLinks) {
    EXPECT_EQ(vci::UserMessages::connectionText(),
              "The application could not connect to Quillfern.\nFor more information on resolving this issue, see "
              "<a href=\"" VCI_CONNECTION_HELP_URL "\">this Support Article</a>");
    EXPECT_EQ(vci::UserMessages::generalText(),
              "An unexpected error has occurred.\nTo resolve this issue, contact <a href=\"" VCI_SUPPORT_CONTACT_URL
              "\">Technical Support</a>.");
    const std::string platform = vci::platform::PLATFORM_TAG;
    EXPECT_TRUE(std::string(VCI_CONNECTION_HELP_URL).rfind("/pi_ce_vci_" + platform) != std::string::npos);
    EXPECT_TRUE(std::string(VCI_SUPPORT_CONTACT_URL).rfind("/pi_gene_vci_" + platform) != std::string::npos);
}

TEST_F(WorkflowTest, DoesNotRestartTheOldConnectorWhenTheTaskSaysNo) {
    tasks.startOld = false;
    tasks.failures["isAlreadyInstalled"] = [] { throw std::runtime_error("unreadable"); };

    EXPECT_EQ(runWorkflow({"-updateinbackground", "true"}), 99);
    EXPECT_EQ(tasks.calls, (Calls{"shouldGrabUpdateFromWeb", "isAlreadyInstalled", "shouldStartOldVESPRAConnector"}));
}

TEST_F(WorkflowTest, FailuresAfterTheRunAreLoggedAndTheRestStillHappens) {
    tasks.startOld = true;
    tasks.failures["install"] = [] { throw vci::VciException("start refused", 55); };
    tasks.failures["performCleanupForReinstallation"] = [] { throw std::runtime_error("cleanup broke"); };
    tasks.failures["startOldVESPRAConnector"] = [] { throw std::runtime_error("launcher broke"); };

    EXPECT_EQ(runWorkflow({}, true), 55);
    EXPECT_EQ(tasks.calls, (Calls{"shouldGrabUpdateFromWeb", "isAlreadyInstalled", "install",
                                  "performCleanupForReinstallation", "shouldStartOldVESPRAConnector",
                                  "startOldVESPRAConnector"}));
    EXPECT_EQ(window.closed, 1);
    const std::string text = log();
    EXPECT_NE(text.find("] Exception happened!\n\tcleanup broke\n"), std::string::npos) << text;
    EXPECT_NE(text.find("] Exception happened!\n\tlauncher broke\n"), std::string::npos) << text;
}

TEST_F(WorkflowExitCodeTest, FailureCodesWithin1To255AreTheExitCodeEverywhere) {
    for (const int code : {1, 44, 255}) {
        SCOPED_TRACE(code);
        const FailedInstall run = runInstallFailingWith(code);
        EXPECT_EQ(run.exitCode, code);
        EXPECT_EQ(run.log.find(vci::HOOK_CODE_OUT_OF_RANGE), std::string::npos) << run.log;
    }
}

TEST_F(WorkflowTest, WithAWindowMessagesGoToItAndItIsClosedAtTheEnd) {
    struct Case {
        const char* name;
        std::function<void(installertest::FakeTasks&)> arrange;
        int exitCode;
        int message;
        std::string text;
    };
    const Case cases[] = {
        {"notice", [](installertest::FakeTasks& t) { t.alreadyInstalled = true; }, 0,
         vci::WindowOperations::MSG_ALREADY_INSTALLED, NOTICE},
        {"error",
         [](installertest::FakeTasks& t) { t.failures["install"] = [] { throw std::runtime_error("x"); }; }, 99,
         vci::WindowOperations::MSG_SHOW_ERROR, vci::UserMessages::generalText()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tasks = installertest::FakeTasks();
        window = installertest::FakeWindow();
        c.arrange(tasks);
        exitCode = 66;

        EXPECT_EQ(runWorkflow({"-triggeredby", "user"}, true), c.exitCode);
        ASSERT_EQ(window.messages.size(), 1u);
        EXPECT_EQ(window.messages[0].first, c.message);
        EXPECT_EQ(window.messages[0].second, c.text);
        EXPECT_EQ(window.closed, 1);
        EXPECT_EQ(out + err, "");
    }
}

}  // namespace
