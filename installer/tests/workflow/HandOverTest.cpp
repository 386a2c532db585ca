#include "workflow/HandOverFixture.h"
#include "vci/ProcessLauncher.h"
#include "vci/testsupport/StandIn.h"

using installertest::HandOverTest;
using installertest::INSTALLER_PROGRAM;
namespace fs = std::filesystem;

namespace {

// A stand-in for the newer installer: it outlives the check made right after
// its launch, writes down the arguments it received and ends with the given code.
fs::path makeInstaller(const fs::path& folder, int exitCode) {
    const fs::path program = folder / "newinstaller" / INSTALLER_PROGRAM;
    vci::testsupport::placeStandIn(program, exitCode,
                                   std::chrono::milliseconds(vci::ProcessLauncher::SETTLE_MILLISECONDS * 3));
    return program;
}

std::string lines(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items) {
        text += item + "\n";
    }
    return text;
}

TEST_F(HandOverTest, PendingInstallerGetsThisRunsArgumentsAndIsNotWaitedFor) {
    const fs::path installer = makeInstaller(temp.directory(), 7);
    manager.rollover = true;
    manager.pendingIsNewer = true;
    manager.pendingInstaller = installer.string();

    EXPECT_EQ(runWorkflow(commandLine), 66);
    EXPECT_TRUE(tasks.calls.empty());
    std::vector<std::string> expected = commandLine;
    expected.push_back("-oldconnectorversion");
    expected.push_back(properties->getConnectorVersionAsString());
    // Waits for a process the workflow did not wait for.
    EXPECT_EQ(vci::testsupport::standInArguments(installer), lines(expected));
    EXPECT_EQ(arguments, expected);
}

TEST_F(HandOverTest, WebInstallerIsWaitedForOnlyInABackgroundUpdate) {
    struct Case {
        std::vector<std::string> commandLine;
        int newInstallerCode;
        int exitCode;
        std::vector<std::string> calls;
    };
    const std::vector<std::string> handOver{"shouldGrabUpdateFromWeb", "grabInstallerFromWeb"};
    std::vector<std::string> failedHandOver = handOver;
    failedHandOver.push_back("shouldStartOldVESPRAConnector");
    const Case cases[] = {
        {{"-updateinbackground", "true"}, 7, 7, failedHandOver},
        {{"-updateinbackground", "true"}, 0, 0, handOver},
        {{"-mode", "silent"}, 7, 66, handOver},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.commandLine[0] + " exit " + std::to_string(c.newInstallerCode));
        installertest::TemporaryFolder folder;
        const fs::path installer = makeInstaller(folder.directory(), c.newInstallerCode);
        tasks = installertest::FakeTasks();
        tasks.grabUpdate = true;
        tasks.grabbedInstaller = installer.string();
        exitCode = 66;

        EXPECT_EQ(runWorkflow(c.commandLine), c.exitCode);
        EXPECT_EQ(tasks.calls, c.calls);
        std::vector<std::string> expected = c.commandLine;
        expected.push_back("-oldconnectorversion");
        expected.push_back(properties->getConnectorVersionAsString());
        EXPECT_EQ(vci::testsupport::standInArguments(installer), lines(expected));
    }
}

TEST_F(HandOverTest, InstallerThatCannotRunEndsWith88AndTheGeneralText) {
    const fs::path notAProgram = temp.directory() / "garbage" / INSTALLER_PROGRAM;
    installertest::writeFile(notAProgram, std::string("\x7f" "ELF broken", 11));
    fs::permissions(notAProgram, fs::perms::owner_all);
    const fs::path folder = temp.directory() / "folder";
    fs::create_directories(folder);

    for (const fs::path& installer : {temp.directory() / "missing" / INSTALLER_PROGRAM, notAProgram, folder, fs::path()}) {
        expectNotStarted(installer.string());
    }
}

TEST_F(HandOverTest, InstallerThatFinishesSuccessfullyAtOnceCountsAsStarted) {
    // A roll-over on a fast machine can be done before the launcher looks again.
    const fs::path quick = temp.directory() / "done" / INSTALLER_PROGRAM;
    vci::testsupport::placeStandIn(quick);
    struct Case {
        std::vector<std::string> commandLine;
        int exitCode;
    };
    for (const Case& c : {Case{{"-mode", "silent"}, 66}, Case{{"-updateinbackground", "true"}, 0}}) {
        SCOPED_TRACE(c.commandLine[0]);
        tasks = installertest::FakeTasks();
        tasks.grabUpdate = true;
        tasks.grabbedInstaller = quick.string();
        exitCode = 66;
        EXPECT_EQ(runWorkflow(c.commandLine), c.exitCode) << err;
        EXPECT_EQ(log().find("The new executable didn't start"), std::string::npos);
    }
}

}  // namespace
