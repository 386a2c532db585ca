/*
 * Checks which things at the log's name make openLog() refuse, and what reaches the file when the
 * process dies. Links, pipes, folders and files of another user must turn logging off without
 * being changed, and a refusal is reported on the standard error stream. The last test covers the
 * text VciLog::describe() makes of an exception.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>

#include <Poco/DOM/DOMParser.h>
#include <Poco/DOM/Document.h>

#include "log/VciLogTest.h"
#include "vci/VciConstants.h"
#include "vci/VciUtils.h"
#include "vci/testsupport/Files.h"
#include "vci/testsupport/OtherUser.h"

using vci::VciLog;
using vci::testsupport::OtherUser;
using vci::testsupport::readFile;
using vci::testsupport::ScopedEnvironmentVariable;

namespace {

// Opens the log and returns what it said on the standard error stream.
std::string openLogCapturingErrors(bool& opened) {
    ::testing::internal::CaptureStderr();
    // The result goes out through the parameter because the captured text takes the return value.
    opened = VciLog::openLog();
    return ::testing::internal::GetCapturedStderr();
}

}  // namespace

TEST_F(VciLogTest, PlantedLinkIsNotFollowed) {
    const std::string target = folder.writeFile("target", "precious");
    ASSERT_EQ(::symlink(target.c_str(), logFile.c_str()), 0);
    // The target must not gain so much as the starting line that a successful open writes.
    EXPECT_FALSE(VciLog::openLog());
    EXPECT_EQ(readFile(target), "precious");
}

// A FIFO nobody reads would block an ordinary open for good; a folder is no file.
TEST_F(VciLogTest, SomethingOtherThanAFileAtTheNameTurnsLoggingOffAndSaysSo) {
    const struct {
        const char* what;
        // Lambdas without captures convert to this plain function pointer.
        int (*plant)(const char*);
    } cases[] = {
        {"FIFO", [](const char* path) { return ::mkfifo(path, 0600); }},
        {"folder", [](const char* path) { return ::mkdir(path, 0700); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(c.plant(logFile.c_str()), 0);
        // Starts as true, so the false expected below has to come from openLog().
        bool opened = true;
        const std::string errors = openLogCapturingErrors(opened);
        EXPECT_FALSE(opened);
        EXPECT_EQ(errors, std::string(vci::LOG_REFUSED_NOTE) + logFile + "\n");
        EXPECT_FALSE(VciLog::writeToLog("nowhere"));
        ::remove(logFile.c_str());
    }
}

TEST_F(VciLogTest, WhatAnotherUserPlantedAtTheDefaultNameIsNotUsed) {
    if (!OtherUser::available()) GTEST_SKIP() << "cannot act as another user here (needs root and user nobody)";
    const std::string shared = OtherUser::makeSharedFolder(folder.path(), "shared");
    // The default log lies in the folder TMPDIR names, and it is used once the fixture's own
    // variable is unset.
    ScopedEnvironmentVariable tmpdir("TMPDIR", shared);
    logVariable.unset();
    const std::string defaultLog = VciLog::getLogFilePath();
    ASSERT_EQ(defaultLog, shared + "/vpctr_" + vci::VciUtils::getUsername() + ".log");

    const struct {
        const char* what;
        int (*plant)(const char*);
    } cases[] = {
        {"their FIFO", [](const char* path) { return ::mkfifo(path, 0666); }},
        {"their file anyone may write", [](const char* path) {
             // The temporary stream is flushed and closed at the end of this statement, before the
             // mode changes.
             std::ofstream(path) << "theirs\n";
             return ::chmod(path, 0666);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Planting runs as the other user so that the file belongs to them. The regular file is
        // writable by anyone, so permissions alone would not stop the log from using it.
        ASSERT_TRUE(OtherUser::run([&] {
            if (c.plant(defaultLog.c_str()) != 0) throw 1;
        }));
        bool opened = true;
        const std::string errors = openLogCapturingErrors(opened);
        EXPECT_FALSE(opened);
        EXPECT_NE(errors.find(vci::LOG_REFUSED_NOTE), std::string::npos) << errors;
        struct stat status {};
        // lstat() looks at the name without opening it, and the content is read just for a regular
        // file, since reading a pipe that has no writer would block.
        ASSERT_EQ(::lstat(defaultLog.c_str(), &status), 0);
        if (S_ISREG(status.st_mode)) EXPECT_EQ(readFile(defaultLog), "theirs\n");
        ::remove(defaultLog.c_str());
    }
}

// Each line reaches the file as it is written: a run killed right after
// logging still leaves it.
TEST_F(VciLogTest, ALineWrittenBeforeAKillIsInTheFile) {
    // SIGKILL runs no handlers, destructors or buffer flushes, so text still buffered inside the
    // child would be lost.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        VciLog::openLog();
        VciLog::writeToLog("last words");
        ::kill(::getpid(), SIGKILL);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    const std::string text = readFile(logFile);
    EXPECT_NE(text.find("] last words\n"), std::string::npos) << text;
    // Without the closing line it is certain that closeLog() did not write the text out.
    EXPECT_EQ(text.find(vci::LOG_COMPLETED_LINE), std::string::npos);
}

TEST(VciLogDescribeTest, LibraryErrorsKeepTheirCauseAndPosition) {
    try {
        Poco::XML::DOMParser parser;
        parser.parseString("<reply>\n  <latestVersion>1.0</reply>");
        FAIL() << "the reply parsed";
    } catch (const std::exception& error) {
        // what() of a Poco exception gives just the name of its class; the cause and the position
        // are in its message, so describe() has to add that. For other exceptions what() is the
        // whole text.
        const std::string text = VciLog::describe(error);
        EXPECT_NE(text.find("SAXParseException"), std::string::npos) << text;
        EXPECT_NE(text.find("Tag mismatch"), std::string::npos) << text;
        EXPECT_NE(text.find("line 2"), std::string::npos) << text;
    }
    EXPECT_EQ(VciLog::describe(std::runtime_error("plain")), "plain");
}
