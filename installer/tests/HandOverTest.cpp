/*
 * Runs the workflow against small shell scripts that play the newer installer, and checks the exit
 * code, the tasks called, the arguments passed on and the log. A script reports its arguments
 * through a file, so a process that nobody waited for can be checked as well. In the expected
 * codes, 66 is a hand-over without waiting and 88 an installer that did not start; other values
 * come from the scripts themselves.
 */
#include <chrono>
#include <thread>

#include "InstallerTestSupport.h"
#include "vci/ProcessLauncher.h"
#include "vci/installer/UserMessages.h"

using installertest::WorkflowFixture;
namespace fs = std::filesystem;

namespace {

// A stand-in for the newer installer: it outlives the check made right after
// its launch, writes the arguments it received, one per line, beside itself and
// ends with the given code.
fs::path makeInstaller(const fs::path& folder, int exitCode) {
    const fs::path program = folder / "newinstaller" / "vespraconnectorinstaller";
    // Dividing by 1000.0 gives the sleep in seconds: a settle time of 200 ms would become 0.6. The
    // arguments go to a .part file that is renamed when complete, so a reader that sees "received"
    // never finds it half written.
    installertest::writeFile(program,
                             "#!/bin/sh\n"
                             "sleep " + std::to_string(vci::ProcessLauncher::SETTLE_MILLISECONDS * 3 / 1000.0) + "\n"
                             "out=\"$(dirname \"$0\")/received\"\n"
                             "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$out.part\"\n"
                             "mv \"$out.part\" \"$out\"\n"
                             "exit " +
                                 std::to_string(exitCode) + "\n");
    fs::permissions(program, fs::perms::owner_all);
    return program;
}

// What the stand-in received; waits for a process the workflow did not wait for.
std::string receivedArguments(const fs::path& program) {
    const fs::path received = program.parent_path() / "received";
    // Gives up after 3000 looks 10 ms apart, about 30 seconds, so a script that never ran cannot
    // hang the test.
    for (int attempt = 0; attempt < 3000 && !fs::exists(received); ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return installertest::readFile(received);
}

// Builds the same form as the script's printf, one item and a line feed each, so both sides
// compare as plain text.
std::string lines(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items) {
        text += item + "\n";
    }
    return text;
}

class HandOverTest : public WorkflowFixture {
protected:
    // The path with blanks shows whether an argument arrives whole: if it were split, it would
    // fill several lines.
    const std::vector<std::string> commandLine{"-mode", "silent", "-source", "/a folder/with blanks", "-bat"};
};

TEST_F(HandOverTest, PendingInstallerGetsThisRunsArgumentsAndIsNotWaitedFor) {
    // The 7 must not surface anywhere: the run does not wait, so it ends with 66 whatever the
    // script returns later.
    const fs::path installer = makeInstaller(temp.directory(), 7);
    manager.rollover = true;
    manager.pendingIsNewer = true;
    manager.pendingInstaller = installer.string();

    EXPECT_EQ(runWorkflow(commandLine), 66);
    // The pending installer is chosen before the web is asked, and a hand-over is no failure, so
    // not even the old connector is asked about.
    EXPECT_TRUE(tasks.calls.empty());
    std::vector<std::string> expected = commandLine;
    expected.push_back("-oldconnectorversion");
    expected.push_back(properties->getConnectorVersionAsString());
    EXPECT_EQ(receivedArguments(installer), lines(expected));
    // The workflow extends the caller's own list, not a copy.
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
    // A waited-for installer that fails makes the run fail, so the after steps ask about the old
    // connector.
    std::vector<std::string> failedHandOver = handOver;
    failedHandOver.push_back("shouldStartOldVESPRAConnector");
    // The script's 7 or 0 becomes the run's code in the background cases; in the silent case the
    // same 7 goes unseen and 66 remains.
    const Case cases[] = {
        {{"-updateinbackground", "true"}, 7, 7, failedHandOver},
        {{"-updateinbackground", "true"}, 0, 0, handOver},
        {{"-mode", "silent"}, 7, 66, handOver},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.commandLine[0] + " exit " + std::to_string(c.newInstallerCode));
        installertest::TemporaryFolder folder;
        const fs::path installer = makeInstaller(folder.directory(), c.newInstallerCode);
        // Fresh fakes drop the calls recorded for the previous case.
        tasks = installertest::FakeTasks();
        tasks.grabUpdate = true;
        tasks.grabbedInstaller = installer.string();
        // A hand-over without waiting leaves the code untouched, so without this reset the silent
        // case would end with the 0 of the case before it.
        exitCode = 66;

        EXPECT_EQ(runWorkflow(c.commandLine), c.exitCode);
        EXPECT_EQ(tasks.calls, c.calls);
        std::vector<std::string> expected = c.commandLine;
        expected.push_back("-oldconnectorversion");
        expected.push_back(properties->getConnectorVersionAsString());
        EXPECT_EQ(receivedArguments(installer), lines(expected));
    }
}

TEST_F(HandOverTest, InstallerThatCannotRunEndsWith88AndTheGeneralText) {
    const fs::path notExecutable = temp.directory() / "plain" / "vespraconnectorinstaller";
    // The script itself would succeed; only the missing execute permission keeps it from starting.
    installertest::writeFile(notExecutable, "#!/bin/sh\nexit 0\n");
    fs::permissions(notExecutable, fs::perms::owner_read | fs::perms::owner_write);
    const fs::path notAProgram = temp.directory() / "garbage" / "vespraconnectorinstaller";
    // The literal is split because \x7f would otherwise take the following E as another hex digit.
    // The length 11 is one byte plus the ten characters of "ELF broken".
    installertest::writeFile(notAProgram, std::string("\x7f" "ELF broken", 11));
    fs::permissions(notAProgram, fs::perms::owner_all);
    const fs::path folder = temp.directory() / "folder";
    fs::create_directories(folder);
    const fs::path endsAtOnce = temp.directory() / "quick" / "vespraconnectorinstaller";
    // This one does start, but ends without a sleep and with a failure code, which HandOver treats
    // as not started.
    installertest::writeFile(endsAtOnce, "#!/bin/sh\nexit 3\n");
    fs::permissions(endsAtOnce, fs::perms::owner_all);

    const std::string installers[] = {(temp.directory() / "missing" / "vespraconnectorinstaller").string(),
                                      notExecutable.string(), notAProgram.string(), folder.string(), "",
                                      endsAtOnce.string()};
    for (const std::string& installer : installers) {
        SCOPED_TRACE(installer);
        // The log grows from one installer to the next, so only the part written after this point
        // is searched; an earlier entry would otherwise satisfy the check.
        const std::size_t logBefore = log().size();
        tasks = installertest::FakeTasks();
        tasks.grabUpdate = true;
        tasks.grabbedInstaller = installer;
        // Answering yes lets the start itself appear in the calls, after the question.
        tasks.startOld = true;
        exitCode = 66;

        // The not-started code lies within 1 to 255, so exitCodeFor passes it on unchanged.
        EXPECT_EQ(runWorkflow({"-updateinbackground", "true"}), 88);
        EXPECT_EQ(err, vci::UserMessages::generalText() + "\n");
        EXPECT_EQ(tasks.calls, (std::vector<std::string>{"shouldGrabUpdateFromWeb", "grabInstallerFromWeb",
                                                         "shouldStartOldVESPRAConnector", "startOldVESPRAConnector"}));
        EXPECT_NE(log().substr(logBefore).find("] Exception happened!\n\tThe new executable didn't start\n"),
                  std::string::npos);
    }
}

TEST_F(HandOverTest, InstallerThatFinishesSuccessfullyAtOnceCountsAsStarted) {
    // A roll-over on a fast machine can be done before the launcher looks again.
    const fs::path quick = temp.directory() / "done" / "vespraconnectorinstaller";
    installertest::writeFile(quick, "#!/bin/sh\nexit 0\n");
    fs::permissions(quick, fs::perms::owner_all);
    struct Case {
        std::vector<std::string> commandLine;
        int exitCode;
    };
    // The same script gives 66 when not waited for and 0 when waited for, so its exit code must
    // still be available after it has ended.
    for (const Case& c : {Case{{"-mode", "silent"}, 66}, Case{{"-updateinbackground", "true"}, 0}}) {
        SCOPED_TRACE(c.commandLine[0]);
        tasks = installertest::FakeTasks();
        tasks.grabUpdate = true;
        tasks.grabbedInstaller = quick.string();
        exitCode = 66;
        EXPECT_EQ(runWorkflow(c.commandLine), c.exitCode) << err;
        // The whole log is searched here, since neither case may leave this line.
        EXPECT_EQ(log().find("The new executable didn't start"), std::string::npos);
    }
}

}  // namespace
