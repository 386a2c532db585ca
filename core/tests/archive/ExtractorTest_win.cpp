#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <Poco/File.h>
#include <Poco/FileStream.h>
#include <Poco/StreamCopier.h>

#include "archive/ExtractorTest.h"
#include "vci/testsupport/Files.h"

using vci::testsupport::readFile;

namespace {

const std::string REFUSED = "Refused archive entry ";
const std::string SAME_FILE = "Refused archive entry naming the file of an earlier entry: ";

bool isRefusalOf(const std::string& message, const std::string& name) {
    return message.compare(0, REFUSED.size(), REFUSED) == 0 && message.size() >= name.size() &&
           message.compare(message.size() - name.size(), name.size(), name) == 0;
}

// Names beyond ASCII are UTF-8 here, which the standard file streams of Windows
// take for the system's code page; Poco's do not.
std::string contentOf(const std::string& path) {
    Poco::FileInputStream in(path);
    std::string content;
    Poco::StreamCopier::copyToString(in, content);
    return content;
}

std::string upperCase(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

}  // namespace

// Refused at the entry, before anything of it is opened: no device is written
// to, and nothing of the entry or after it appears, inside or outside the
// destination.
TEST_F(ExtractorTest, RefusesNamesThatMeanSomethingElseOnWindows) {
    for (const WindowsOnlyName& c : windowsOnlyNames()) {
        const std::string archive =
            stored("foreign.zip", {{"inside.txt", "fine"}, {c.name, "payload"}, {"after.txt", "after"}});

        const std::string unpacked = errorOf([&] { extractor.unzipFile(archive, destination); });
        const std::string single = errorOf([&] { extractor.extractFileFromArchive(c.name, archive, destination); });

        EXPECT_TRUE(isRefusalOf(unpacked, c.name)) << c.name << ": " << unpacked;
        EXPECT_TRUE(isRefusalOf(single, c.name)) << c.name << ": " << single;
        EXPECT_EQ(everything(), (std::vector<std::string>{"foreign.zip", "out", "out/inside.txt"})) << c.name;
        Poco::File(destination).remove(true);
    }
}

// The second of two names that differ only in case would overwrite the first,
// in a small archive as in one unpacked by two threads.
TEST_F(ExtractorTest, RefusesTheSecondOfTwoNamesThatDifferOnlyInCase) {
    for (const auto& [first, second] : caseTwins()) {
        const std::string archive =
            stored("twins.zip", {{first, "first"}, {second, "second"}, {"after.txt", "after"}});

        EXPECT_EQ(errorOf([&] { extractor.unzipFile(archive, destination); }), SAME_FILE + second);
        // at() would take the name through the system's code page.
        EXPECT_EQ(contentOf(destination + vci::platform::PATH_SEPARATOR + sep(first)), "first") << first;
        EXPECT_FALSE(Poco::File(at("out/after.txt")).exists()) << first;
        Poco::File(destination).remove(true);
    }

    std::vector<zipfixtures::StoredEntry> entries = manyEntries(120);
    const std::string twin = upperCase(entries[7].name);
    entries.insert(entries.begin() + 90, {twin, "twin"});
    EXPECT_EQ(errorOf([&] { extractor.unzipFile(stored("many.zip", entries), destination); }), SAME_FILE + twin);
    EXPECT_EQ(readFile(at("out/" + entries[7].name)), entries[7].data);
    EXPECT_EQ(readFile(at("out/" + entries[89].name)), entries[89].data);
    EXPECT_FALSE(Poco::File(at("out/" + entries[91].name)).exists());
}
