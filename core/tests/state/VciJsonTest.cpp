/*
 * Exercises VciJson as a small store of text values that is filled by setValue() or deserialize()
 * and written by serialize(). The tests fix the exact layout of the file, the escaping, and the
 * errors callers see. They also check that a failed read keeps the members held and a failed write
 * keeps the old file.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <Poco/Exception.h>
#include <Poco/File.h>

#include "vci/PlatformProfile.h"
#include "vci/VciJson.h"
#include "vci/testsupport/Files.h"
#include "vci/testsupport/TemporaryFolder.h"

using vci::testsupport::TemporaryFolder;
using vci::testsupport::readFile;

using vci::VciJson;
using vci::VciJsonException;

namespace {

// Returns the text of a VciJsonException, or a marker when nothing was thrown, so a missing error
// fails the comparison with a readable message. Exceptions of unrelated types pass through and
// fail the test.
std::string messageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const VciJsonException& error) {
        return error.what();
    }
    return "(nothing thrown)";
}

}  // namespace

class VciJsonTest : public ::testing::Test {
protected:
    TemporaryFolder folder;
    VciJson json;
};

TEST_F(VciJsonTest, WritesSortedStringMembersInTheFixedLayoutReplacingTheWholeFile) {
    // The old content is longer than the new, so overwriting without cutting the file would leave
    // a tail of x.
    const std::string file = folder.writeFile("record.json", std::string(500, 'x'));
    json.setValue("b", "say \"hi\" \\ there");
    json.setValue("a", "caf\xC3\xA9");
    json.setValue("c", "/home/user/path");
    // Setting a key again replaces its value, and the order of the calls does not matter: b, a, c,
    // a is written as a, b, c.
    json.setValue("a", "replaced \xC3\xA9");

    json.serialize(file);

    const std::string lineEnd = vci::platform::LINE_END;
    // Slashes and UTF-8 bytes are written as they are, quotes and backslashes are escaped, and no
    // line end follows the closing brace.
    EXPECT_EQ(readFile(file),
              "{" + lineEnd +
              "    \"a\" : \"replaced \xC3\xA9\"," + lineEnd +
              "    \"b\" : \"say \\\"hi\\\" \\\\ there\"," + lineEnd +
              "    \"c\" : \"/home/user/path\"" + lineEnd +
              "}");
    // The new content goes to this neighbouring name first, and nothing may stay there after a
    // successful write.
    EXPECT_FALSE(Poco::File(file + ".tmp").exists());
}

TEST_F(VciJsonTest, ValuesSurviveAWriteAndARead) {
    const std::string file = folder.join("record.json");
    const std::string tricky = "quote \" backslash \\ tab \t line\nbreak \xE2\x82\xAC";
    json.setValue("key", tricky);
    json.serialize(file);

    // A new object rather than a copy, because a copy would share the members and prove nothing
    // about the file.
    VciJson reread;
    reread.deserialize(file);
    EXPECT_EQ(reread.getValue("key"), tricky);
}

TEST_F(VciJsonTest, AbsentKeysReadAsEmptyText) {
    EXPECT_EQ(json.getValue("anything"), "");
    json.setValue("present", "1");
    EXPECT_EQ(json.getValue("absent"), "");
}

TEST_F(VciJsonTest, EmptyKeyIsRefusedAndChangesNothing) {
    json.setValue("kept", "1");
    EXPECT_EQ(messageOf([&] { json.setValue("", "x"); }), "Empty Key");
    // Reading with an empty key does not throw as setting does; it answers like any absent key.
    EXPECT_EQ(json.getValue(""), "");
    EXPECT_EQ(json.getValue("kept"), "1");
}

TEST_F(VciJsonTest, ReadsMembersOfOtherTypesAsTextButNotNull) {
    const std::string file = folder.writeFile("typed.json", R"(  {"number":5,"flag":true,  "nothing":null}  )");
    json.deserialize(file);

    EXPECT_EQ(json.getValue("number"), "5");
    EXPECT_EQ(json.getValue("flag"), "true");
    // A null member is not the same as an absent one: the absent key reads as empty text, while
    // null throws when it is converted.
    try {
        json.getValue("nothing");
        FAIL() << "null converted";
    } catch (const Poco::Exception& error) {
        EXPECT_EQ(error.message(), "Can not convert empty value.");
    }
}

TEST_F(VciJsonTest, CopiesShareMembersUntilOneReadsAFile) {
    // Copying does not duplicate the members, so a value set through the copy is visible in the
    // original.
    VciJson copy(json);
    copy.setValue("shared", "yes");
    EXPECT_EQ(json.getValue("shared"), "yes");

    // Reading a file gives the copy members of its own and leaves the shared ones to the original,
    // so neither sees the other's values afterwards.
    copy.deserialize(folder.writeFile("other.json", R"({"own":"file"})"));
    EXPECT_EQ(copy.getValue("shared"), "");
    EXPECT_EQ(json.getValue("shared"), "yes");
    EXPECT_EQ(json.getValue("own"), "");
}

TEST_F(VciJsonTest, UnreadableFilesAreReportedAndKeepTheMembersHeld) {
    json.setValue("held", "still here");
    const std::string missing = folder.join("missing.json");
    EXPECT_EQ(messageOf([&] { json.deserialize(missing); }), "Could not find JSON file, " + missing);

    // The array is valid JSON but has no members to read, so it counts as damaged just like text
    // that does not parse.
    const struct {
        const char* name;
        const char* content;
    } damaged[] = {{"array.json", "[\"a\", \"b\"]"},
                   {"empty.json", ""},
                   {"truncated.json", "{\"Connector_Version\" : \"1.2"},
                   {"text.json", "not json at all"}};
    for (const auto& c : damaged) {
        const std::string file = folder.writeFile(c.name, c.content);
        const std::string message = messageOf([&] { json.deserialize(file); });
        // rfind() with position 0 tests whether the message starts with this text. The size check
        // after it makes sure that a cause follows.
        EXPECT_EQ(message.rfind("Failed to deserialize JSON file, " + file + "\n\t", 0), 0u) << message;
        EXPECT_GT(message.size(), ("Failed to deserialize JSON file, " + file + "\n\t").size()) << c.name;
        // The members held may be replaced only after the whole file has been read successfully.
        EXPECT_EQ(json.getValue("held"), "still here") << c.name;
    }
}

TEST_F(VciJsonTest, AWriteThatCannotHappenIsReportedAndLeavesTheOldFile) {
    json.setValue("key", "new");

    const std::string inMissingFolder = folder.join("no/such/folder/record.json");
    const std::string message = messageOf([&] { json.serialize(inMissingFolder); });
    EXPECT_EQ(message.rfind("Failed to serialize JSON file, " + inMissingFolder + "\n\t", 0), 0u) << message;
    // Writing does not create missing folders.
    EXPECT_FALSE(Poco::File(folder.join("no")).exists());

    // A folder where the new content would be written first makes the write fail.
    const std::string existing = folder.writeFile("record.json", "{\"key\" : \"old\"}");
    folder.makeFolder("record.json.tmp");
    EXPECT_NE(messageOf([&] { json.serialize(existing); }).find("Failed to serialize JSON file, "), std::string::npos);
    // The failure comes before the record itself is touched, so a reader still finds the complete
    // old content.
    EXPECT_EQ(readFile(existing), "{\"key\" : \"old\"}");
}
