/*
 * Follows the log through opening, writing and closing, and checks which file it uses. VciLog is
 * called through static functions, so its open state belongs to the process and the fixture closes
 * it after each test. The path comes from the environment variable the fixture sets, or from the
 * user's temporary folder when that variable is unset.
 */
#include <gtest/gtest.h>

#include <Poco/DateTime.h>
#include <Poco/File.h>
#include <Poco/Path.h>

#include <unistd.h>

#include <ctime>
#include <regex>

#include "log/VciLogTest.h"
#include "vci/PlatformProfile.h"
#include "vci/VciLog.h"
#include "vci/VciUtils.h"
#include "vci/testsupport/Files.h"
#include "vci/testsupport/ScopedEnvironmentVariable.h"
#include "vci/testsupport/TemporaryFolder.h"
#include "vci/testsupport/UserFolders.h"

using vci::testsupport::ScopedEnvironmentVariable;
using vci::testsupport::TemporaryFolder;
using vci::testsupport::readFile;

using vci::VciLog;

TEST_F(VciLogTest, WritesStampedLinesInUtc) {
    // POSIX zone texts count westward, so "UTC-14" is 14 hours ahead of UTC: at 10:00 UTC local
    // time is 00:00. A stamp in local time could not pass the hour check below.
    ScopedEnvironmentVariable zone("TZ", "UTC-14");
    ::tzset();
    ASSERT_TRUE(VciLog::openLog());
    EXPECT_TRUE(VciLog::writeToLog("Failed to install\n\t@/some/where"));
    VciLog::closeLog();

    const std::string content = readFile(logFile);
    // The fourth group is the hour, which is read back further down. The day of the month has no
    // leading zero.
    const std::regex stamp(R"(\[(Mon|Tue|Wed|Thu|Fri|Sat|Sun) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) ([1-9]|[12][0-9]|3[01]) (\d\d):\d\d:\d\d \d{4}\])");
    // Every line feed written, those inside a message too, ends a line as the
    // system's text files end them.
    const std::string lineEnd = vci::platform::LINE_END;
    // The second line of the message starts without a stamp: one call gives one stamp, however
    // many lines it writes.
    const std::regex whole(std::string("^") + "(" + R"(\[[^\]]+\])" + ") Log output starting" + lineEnd +
                           R"(\[[^\]]+\])" + " Failed to install" + lineEnd + "\t@/some/where" + lineEnd +
                           R"(\[[^\]]+\])" + " Log output completed" + lineEnd + "$");
    ASSERT_TRUE(std::regex_match(content, whole)) << content;
    std::smatch match;
    ASSERT_TRUE(std::regex_search(content, match, stamp)) << content;

    const int utcHour = Poco::DateTime().hour();
    const int hour = std::stoi(match[4].str());
    // The clock may pass a full hour between the write and this check. A stamp of 23 read at 0
    // still passes, as (23 + 1) % 24 is 0.
    EXPECT_TRUE(hour == utcHour || (hour + 1) % 24 == utcHour) << content;
    zone.unset();
    ::tzset();
}

TEST_F(VciLogTest, OpensOnceAndAppendsAcrossRuns) {
    EXPECT_FALSE(VciLog::writeToLog("before"));
    EXPECT_FALSE(Poco::File(logFile).exists());

    ASSERT_TRUE(VciLog::openLog());
    // Opening an open log succeeds but writes no second starting line, so the three opens here
    // leave two of them in the file.
    EXPECT_TRUE(VciLog::openLog());
    VciLog::closeLog();
    ASSERT_TRUE(VciLog::openLog());
    VciLog::closeLog();
    EXPECT_FALSE(VciLog::writeToLog("after"));

    const std::string content = readFile(logFile);
    const std::regex starts("Log output starting"), ends("Log output completed");
    EXPECT_EQ(std::distance(std::sregex_iterator(content.begin(), content.end(), starts), std::sregex_iterator()), 2);
    EXPECT_EQ(std::distance(std::sregex_iterator(content.begin(), content.end(), ends), std::sregex_iterator()), 2);
}

TEST_F(VciLogTest, MissingFolderOrEmptyPathWritesNothingAnywhere) {
    // The temporary folder is moved into the test's own, so a fallback to the default file would
    // show up among the leftovers.
    const vci::testsupport::ScopedUserFolders userFolders(folder.path());
    const std::string& temp = userFolders.temporary();
    for (const std::string& path : {folder.join("missing/install.log"), std::string()}) {
        logVariable.set(path);
        EXPECT_FALSE(VciLog::openLog());
        EXPECT_FALSE(VciLog::writeToLog("lost"));
        VciLog::closeLog();
    }
    EXPECT_FALSE(Poco::File(folder.join("missing")).exists());
    std::vector<std::string> leftovers;
    Poco::File(temp).list(leftovers);
    EXPECT_TRUE(leftovers.empty());
}

TEST_F(VciLogTest, DefaultFileIsPerUserInTheTemporaryFolder) {
    logVariable.unset();
    const vci::testsupport::ScopedUserFolders userFolders(folder.path());
    const std::string path = VciLog::getLogFilePath();
    EXPECT_EQ(Poco::Path(path).getFileName(), "vpctr_" + vci::VciUtils::getUsername() + ".log");
    // forDirectory() reads the text as a folder even without a closing separator, which gives both
    // sides the same form.
    EXPECT_EQ(Poco::Path(path).parent().toString(), Poco::Path::forDirectory(userFolders.temporary()).toString());
}
