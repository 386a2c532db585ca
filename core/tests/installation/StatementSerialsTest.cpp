#include <gtest/gtest.h>

#include <string>

#include "vci/StatementSerials.h"
#include "vci/VciLog.h"
#include "vci/constants/EnvironmentVariables.h"
#include "vci/constants/LogTexts.h"
#include "vci/testsupport/Files.h"
#include "vci/testsupport/ScopedEnvironmentVariable.h"
#include "vci/testsupport/TemporaryFolder.h"
#include "vci/testsupport/TextSearch.h"

using vci::StatementSerials;
using vci::testsupport::contains;

namespace {

class StatementSerialsTest : public ::testing::Test {
protected:
    void SetUp() override { vci::VciLog::openLog(); }
    void TearDown() override { vci::VciLog::closeLog(); }
    std::string log() {
        vci::VciLog::closeLog();
        const std::string text = vci::testsupport::readText(logFile);
        vci::VciLog::openLog();
        return text;
    }
    vci::testsupport::TemporaryFolder folder;
    std::string logFile = folder.join("install.log");
    vci::testsupport::ScopedEnvironmentVariable logVariable{vci::ENV_DEBUG_LOG, logFile};
    std::string root = folder.join("root");
};

}  // namespace

TEST_F(StatementSerialsTest, RaisesPerChannelOnlyUpwardAndALaterReaderSeesIt) {
    EXPECT_EQ(StatementSerials(root).highest("production/current"), 0u);
    StatementSerials(root).raise("production/current", 1767150000);
    StatementSerials(root).raise("qa/current", 7);
    StatementSerials(root).raise("production/current", 5);
    // Another object, as a later installer makes it.
    EXPECT_EQ(StatementSerials(root).highest("production/current"), 1767150000u);
    EXPECT_EQ(StatementSerials(root).highest("qa/current"), 7u);
    EXPECT_EQ(StatementSerials(root).highest("dev/current"), 0u);
    EXPECT_FALSE(contains(log(), vci::STATEMENT_SERIALS_CORRUPT));
}

// A damaged record must not pass quietly for an empty one: it is logged, and
// what still reads of it keeps its serials.
TEST_F(StatementSerialsTest, CorruptRecordIsLoggedAndItsReadableLinesStillCount) {
    const struct {
        const char* what;
        std::string text;
        std::uint64_t production;
    } cases[] = {
        {"no header", "production/current\t900\n", 0},
        {"a line without a serial", "vci-statement-serials 1\nproduction/current\t900\nqa/current\tlots\n", 900},
        {"a serial too long", "vci-statement-serials 1\nproduction/current\t99999999999999999999999\n", 0},
        {"binary bytes", std::string("vci-statement-serials 1\n\0\xff\x01", 27), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        vci::testsupport::writeFile(StatementSerials(root).path(), c.text);
        const std::size_t before = log().size();
        EXPECT_EQ(StatementSerials(root).highest("production/current"), c.production);
        EXPECT_TRUE(contains(log().substr(before), vci::STATEMENT_SERIALS_CORRUPT)) << log();
        // Once raised, the record is whole again.
        StatementSerials(root).raise("production/current", 1000);
        const std::size_t after = log().size();
        EXPECT_EQ(StatementSerials(root).highest("production/current"), 1000u);
        EXPECT_FALSE(contains(log().substr(after), vci::STATEMENT_SERIALS_CORRUPT)) << log();
    }
}

// A channel name from the environment with a tab or a line break in it would
// forge lines of the record: such a name is refused and the record unchanged.
TEST_F(StatementSerialsTest, ChannelThatWouldWriteLinesOfItsOwnIsRefused) {
    StatementSerials(root).raise("production/current", 1000);
    const std::string before = vci::testsupport::readText(StatementSerials(root).path());
    for (const std::string channel : {std::string("production/x\nqa/current\t99999"), std::string("a\tb"),
                                      std::string("a\r")}) {
        EXPECT_THROW(StatementSerials(root).raise(channel, 5), std::runtime_error) << channel;
    }
    EXPECT_EQ(vci::testsupport::readText(StatementSerials(root).path()), before);
}
