/*
 * Checks that ReleaseStatement::parse reads a well-formed signed statement's fields and refuses
 * malformed ones with StatementRefused. The helpers statement() and file() supply valid defaults,
 * so a refusal case can spoil a single field and leave the rest acceptable. Signatures play no
 * part here.
 */
#include <gtest/gtest.h>

#include <string>

#include "vci/ReleaseStatement.h"
#include "vci/constants/LogTexts.h"

using vci::ReleaseStatement;

namespace {

// A SHA-256 digest is 32 bytes, hence 64 hex digits. It stands before file(), which uses it as a
// default argument.
const std::string HASH(64, 'a');

// The serial and signedAt go in as raw JSON, so a caller brings the quotes itself; that is how a
// case can pass a serial as text or as a fraction.
std::string statement(const std::string& files, const std::string& serial = "1767150000",
                      const std::string& signedAt = "\"2026-12-31T03:00:00Z\"") {
    return "{\"channel\": {\"environment\": \"production\", \"release\": \"current\"}, \"serial\": " + serial +
           ", \"signedAt\": " + signedAt +
           ", \"expiresAt\": \"2027-01-07T03:00:00Z\", \"installerVersion\": \"1.9.0.0\", \"connectorVersion\": "
           "\"1.9.0.0\", \"files\": [" +
           files + "]}";
}

// The size is raw JSON too, while name and hash are quoted here without escaping.
std::string file(const std::string& name, const std::string& size = "12", const std::string& hash = HASH) {
    return "{\"name\": \"" + name + "\", \"size\": " + size + ", \"sha256\": \"" + hash + "\"}";
}

}  // namespace

TEST(ReleaseStatementReader, ReadsTheFormatThePackagingWrites) {
    // 5000000000 is above 4294967295, so a size held in 32 bits would come out as 705032704.
    const ReleaseStatement read = ReleaseStatement::parse(statement(file("common.zip") + "," + file("linux64.zip", "5000000000")));
    EXPECT_EQ(read.channel(), "production/current");
    EXPECT_EQ(read.serial, 1767150000u);
    EXPECT_EQ(ReleaseStatement::formatTime(read.signedAt), "2026-12-31T03:00:00Z");
    // Times count in seconds: 31 December to 7 January is 7 days, 604800 seconds.
    EXPECT_EQ(read.expiresAt - read.signedAt, 7 * 24 * 3600);
    // The next line dereferences the pointer, so a null must end the test here.
    ASSERT_NE(read.file("linux64.zip"), nullptr);
    EXPECT_EQ(read.file("linux64.zip")->size, 5000000000u);
    EXPECT_EQ(read.file("vespraconnectorinstaller.zip"), nullptr);
    EXPECT_EQ(ReleaseStatement::parseTime("1970-01-01T00:00:00Z"), 0);
    // A leap day: 19782 days of 86400 seconds since 1970, plus 43200 for noon.
    EXPECT_EQ(ReleaseStatement::parseTime("2024-02-29T12:00:00Z"), 1709208000);
}

TEST(ReleaseStatementReader, RefusesWhatIsNoStatement) {
    // The name with a backslash is escaped twice, for C++ and for JSON, so the parsed name holds
    // one. The huge input is a valid statement followed by spaces, which JSON allows, so only its
    // length can be the reason for refusal.
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"no JSON", "release 1.9.0.0"},
        {"an array", "[1, 2]"},
        {"cut off", statement(file("a.zip")).substr(0, 60)},
        {"no channel", "{\"serial\": 1}"},
        {"serial as text", statement(file("a.zip"), "\"1767150000\"")},
        {"serial negative", statement(file("a.zip"), "-1")},
        {"serial a fraction", statement(file("a.zip"), "1.5")},
        {"time without zone", statement(file("a.zip"), "1", "\"2026-12-31T03:00:00\"")},
        {"time of month 13", statement(file("a.zip"), "1", "\"2026-13-01T03:00:00Z\"")},
        {"hash too short", statement(file("a.zip", "12", std::string(63, 'a')))},
        {"hash in capitals", statement(file("a.zip", "12", std::string(64, 'A')))},
        {"hash not hex", statement(file("a.zip", "12", std::string(64, 'g')))},
        {"size negative", statement(file("a.zip", "-12"))},
        {"a name with a path", statement(file("../a.zip"))},
        {"a name with a backslash", statement(file("x\\\\a.zip"))},
        {"one name twice", statement(file("a.zip") + "," + file("a.zip"))},
        {"huge input", statement(file("a.zip")) + std::string(ReleaseStatement::MAX_BYTES, ' ')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            ReleaseStatement::parse(c.text);
            ADD_FAILURE() << "accepted";
        } catch (const vci::StatementRefused& e) {
            // Searching backwards from position 0 can match only at the start, so this checks the
            // message's prefix and leaves its detail open.
            EXPECT_EQ(std::string(e.what()).rfind(std::string(vci::STATEMENT_REFUSED) + vci::STATEMENT_MALFORMED, 0), 0u)
                << e.what();
        }
    }
}
