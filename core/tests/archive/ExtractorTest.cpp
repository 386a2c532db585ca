/*
 * Drives the extractor with zip files built on the spot, then checks what lands in the destination
 * and what is thrown. A typical test writes an archive into the fixture's temporary folder,
 * unpacks it into the "out" folder beside it and reads the files back. Refusals are compared as
 * text: errorOf turns a runtime_error into its message and a normal return into "(nothing
 * thrown)". Loops that read files back remove the destination after each round, so that leftovers
 * cannot pass for fresh output. Damage is done to stored archives, whose content lies uncompressed
 * at offsets that can be computed.
 */
#include <gtest/gtest.h>

#include <string>

#include <Poco/File.h>

#include "archive/ExtractorTest.h"
#include "ZipFixtures.h"
#include "vci/Extractor.h"
#include "vci/PlatformProfile.h"
#include "vci/testsupport/Files.h"
#include "vci/testsupport/TemporaryFolder.h"

using vci::testsupport::readFile;

using zipfixtures::StoredEntry;

TEST_F(ExtractorTest, ExtractsEveryArchiveUnderCommonAndThePlatformFolderOnly) {
    compressed("src/common/a/b/c/deep.zip", {{"x/deep.txt", "deep"}});
    compressed(std::string("src/") + vci::platform::PLATFORM_TAG + "/platform.zip", {{"platform.txt", "p"}});
    compressed("src/docs/docs.zip", {{"docs.txt", "d"}});
    compressed("src/LINUX64/upper.zip", {{"upper.txt", "u"}});
    compressed("src/Common/upper.zip", {{"upper2.txt", "u"}});
    folder.writeFile(sep("src/common/readme.txt"), "not an archive");

    extractor.extractAllArchives(at("src"), destination);

    EXPECT_EQ(readFile(at("out/x/deep.txt")), "deep");
    EXPECT_EQ(readFile(at("out/platform.txt")), "p");
    // "out/a" would appear if an archive's own place below common were carried over: deep.zip lies
    // in common/a/b/c, yet its entry must land at out/x/deep.txt, relative to the destination
    // alone.
    for (const char* absent : {"out/docs.txt", "out/upper.txt", "out/readme.txt", "out/a"}) {
        EXPECT_FALSE(Poco::File(at(absent)).exists()) << absent;
    }
    // Where names differ only in case, "Common" is another folder and is left
    // alone; where they do not, it is the common folder itself.
    const bool namesKeepCase = !Poco::File(at("src/common/upper.zip")).exists();
    EXPECT_EQ(Poco::File(at("out/upper2.txt")).exists(), !namesKeepCase);
}

TEST_F(ExtractorTest, LaterArchivesOverwriteEarlierOnesAndPlatformComesLast) {
    const std::string platformFolder = std::string("src/") + vci::platform::PLATFORM_TAG;
    // The name 0.zip sorts before 1.zip and 2.zip, so ordering all archives by file name alone
    // would let "common 1" win. Only finishing the common folder before the platform folder gives
    // "platform". Within common, 2.zip must follow 1.zip.
    compressed(platformFolder + "/0.zip", {{"same.txt", "platform"}});
    compressed("src/common/1.zip", {{"same.txt", "common 1"}, {"other.txt", "common 1"}});
    compressed("src/common/2.zip", {{"other.txt", "common 2"}});

    extractor.extractAllArchives(at("src"), destination);

    EXPECT_EQ(readFile(at("out/same.txt")), "platform");
    EXPECT_EQ(readFile(at("out/other.txt")), "common 2");
}

TEST_F(ExtractorTest, OnlyNamesEndingInLowerCaseZipAreArchives) {
    const struct {
        const char* name;
        bool extractable;
    } cases[] = {{"a.zip", true},          {"/some/folder/package.zip", true}, {"package.ZIP", false},
                 {".zip", false},          {"package.zip.part", false},        {"zip", false},
                 {"a.zip/inner", false}};
    for (const auto& c : cases) {
        EXPECT_EQ(extractor.isExtractableFile(c.name), c.extractable) << c.name;
    }
    // The name is judged before the file is opened: a missing file not ending in .zip gives false,
    // while a missing .zip throws, as the next test shows.
    EXPECT_FALSE(extractor.unzipFile(at("missing.txt"), destination));
    EXPECT_FALSE(extractor.extractFileFromArchive("a", at("missing.txt"), destination));
}

TEST_F(ExtractorTest, AMissingArchiveCannotBeOpened) {
    const std::string missing = at("x.zip");
    EXPECT_EQ(errorOf([&] { extractor.unzipFile(missing, destination); }), "Couldn't open a stream to: " + missing);
    EXPECT_EQ(errorOf([&] { extractor.extractFileFromArchive("a", missing, destination); }),
              "Couldn't open a stream to: " + missing);
}

TEST_F(ExtractorTest, ADamagedEntryStopsExtractionAndNamesTheCause) {
    const std::vector<StoredEntry> entries = {{"first.txt", "first"}, {"second.txt", "second"}, {"third.txt", "third"}};
    std::string bytes = zipfixtures::storedArchiveBytes(entries);
    // Flipping one bit turns the first content byte of second.txt from 's' into 'S'. Names, sizes
    // and recorded checksums stay intact, so only comparing the checksum of the content can reveal
    // the damage.
    bytes[zipfixtures::storedDataOffset(entries, 1)] ^= 0x20;
    const std::string archive = folder.writeFile("damaged.zip", bytes);

    const std::string message = errorOf([&] { extractor.unzipFile(archive, destination); });

    EXPECT_NE(message.find("CRC mismatch"), std::string::npos) << message;
    // Extraction is not rolled back: what was unpacked before the damaged entry stays, the damaged
    // file itself is removed, and nothing after it is written.
    EXPECT_EQ(readFile(at("out/first.txt")), "first");
    EXPECT_FALSE(Poco::File(at("out/second.txt")).exists());
    EXPECT_FALSE(Poco::File(at("out/third.txt")).exists());
}

TEST_F(ExtractorTest, SomethingThatIsNoArchiveIsNotReportedAsUnpacked) {
    const std::string page = folder.writeFile("page.zip", "<html><body>Not found</body></html>\n");
    EXPECT_NE(errorOf([&] { extractor.unzipFile(page, destination); }), "(nothing thrown)");

    // The local header takes 30 bytes and the name 5, so a cut at 60 leaves at most 25 of the 100
    // content bytes and no central directory at all.
    const std::string truncated = folder.writeFile(
        "truncated.zip", zipfixtures::storedArchiveBytes({{"a.txt", std::string(100, 'a')}}).substr(0, 60));
    EXPECT_NE(errorOf([&] { extractor.unzipFile(truncated, destination); }), "(nothing thrown)");

    // An archive without entries is still a valid zip, so it counts as unpacked although there is
    // nothing to write.
    const std::string empty = stored("empty.zip", {});
    EXPECT_TRUE(extractor.unzipFile(empty, destination));
}

TEST_F(ExtractorTest, CompressedArchivesKeepTheirFolderStructure) {
    // With sizesAfterData the sizes follow each entry's content instead of standing in its local
    // header, so a reader cannot rely on that header for them.
    for (const bool sizesAfterData : {false, true}) {
        const std::string archive = compressed("plain.zip", {{"bin/a.so", "library"}, {"top.txt", "top"}}, sizesAfterData);
        EXPECT_TRUE(extractor.unzipFile(archive, destination)) << sizesAfterData;
        EXPECT_EQ(readFile(at("out/bin/a.so")), "library") << sizesAfterData;
        EXPECT_EQ(readFile(at("out/top.txt")), "top") << sizesAfterData;
        EXPECT_TRUE(extractor.extractFileFromArchive("bin/a.so", archive, at("one"))) << sizesAfterData;
        EXPECT_EQ(readFile(at("one/bin/a.so")), "library") << sizesAfterData;
        Poco::File(destination).remove(true);
        Poco::File(at("one")).remove(true);
    }
}

TEST_F(ExtractorTest, AnEntryInflatingPastItsRecordedSizeIsRefusedAndRemoved) {
    // A megabyte of zeros deflates to very little, and the claimed size is then set to 1000 bytes.
    // The limit has to act while inflating, since nothing in the recorded sizes gives the real
    // length away.
    const std::string honest = compressed("honest.zip", {{"bomb.bin", std::string(1 << 20, '\0')}});
    const std::string bomb = folder.writeFile("bomb.zip", zipfixtures::withClaimedSize(readFile(honest), 1000));
    const struct {
        const char* operation;
        std::function<void()> run;
    } cases[] = {{"unzipFile", [&] { extractor.unzipFile(bomb, destination); }},
                 {"extractFileFromArchive", [&] { extractor.extractFileFromArchive("bomb.bin", bomb, destination); }}};
    for (const auto& c : cases) {
        EXPECT_EQ(errorOf(c.run), "Refused archive entry bomb.bin: it inflates past its recorded size of 1000 bytes")
            << c.operation;
        // Output written before the limit was hit must not remain as a file that looks complete.
        EXPECT_FALSE(Poco::File(at("out/bomb.bin")).exists()) << c.operation;
    }
}

TEST_F(ExtractorTest, RefusesEntriesThatWouldLandOutsideTheDestination) {
    const std::string outsideFile = at("escaped.txt");
    // The destination lies directly in the test's folder, so one step up from it reaches
    // escaped.txt. The second name enters "a" and climbs twice, which nets the same step. The
    // backslash form must be refused on Linux too, and outsideFile is an absolute path.
    const std::string names[] = {"../escaped.txt", "a/../../escaped.txt", "..\\escaped.txt", outsideFile,
                                 "./../escaped.txt"};
    for (const std::string& name : names) {
        const std::string archive = stored("evil.zip", {{"inside.txt", "fine"}, {name, "escaped"}});
        EXPECT_NE(errorOf([&] { extractor.unzipFile(archive, destination); }), "(nothing thrown)") << name;
        EXPECT_FALSE(Poco::File(outsideFile).exists()) << name;
    }
}

TEST_F(ExtractorTest, RefusesAnEntryWithoutAName) {
    const std::string archive = stored("nameless.zip", {{"inside.txt", "fine"}, {"", "no name"}});
    EXPECT_EQ(errorOf([&] { extractor.unzipFile(archive, destination); }),
              "Refused archive entry outside its destination: ");
    // An empty name does match the stored entry here, so the answer is a refusal and not the false
    // that an absent name gets.
    EXPECT_EQ(errorOf([&] { extractor.extractFileFromArchive("", archive, destination); }),
              "Refused archive entry outside its destination: ");
}

TEST_F(ExtractorTest, ExtractsOneEntryByItsExactStoredName) {
    const std::string archive =
        compressed("installer.zip", {{"props/generated.properties", "a=b\n"}, {"other.txt", "o"}});

    EXPECT_TRUE(extractor.extractFileFromArchive("props/generated.properties", archive, destination));
    EXPECT_EQ(readFile(at("out/props/generated.properties")), "a=b\n");
    EXPECT_FALSE(Poco::File(at("out/other.txt")).exists());

    // The requested name is compared byte for byte with the stored one: neither separators nor
    // case are adjusted, and no match gives false without an exception.
    EXPECT_FALSE(extractor.extractFileFromArchive("props\\generated.properties", archive, destination));
    EXPECT_FALSE(extractor.extractFileFromArchive("PROPS/generated.properties", archive, destination));
    EXPECT_FALSE(extractor.extractFileFromArchive("absent.txt", archive, destination));

    // Matching the stored name exactly does not exempt an entry from the destination check.
    const std::string evil = stored("evil.zip", {{"../escaped.txt", "escaped"}});
    EXPECT_NE(errorOf([&] { extractor.extractFileFromArchive("../escaped.txt", evil, destination); }),
              "(nothing thrown)");
    EXPECT_FALSE(Poco::File(at("escaped.txt")).exists());
}

TEST_F(ExtractorTest, ManyEntriesAreUnpackedWholeInStoredDeflatedAndZip64Archives) {
    const std::vector<StoredEntry> entries = manyEntries(150);
    std::vector<std::pair<std::string, std::string>> files;
    for (const StoredEntry& entry : entries) files.emplace_back(entry.name, entry.data);
    // The two flags are sizesAfterData and zip64, in that order, so the third archive uses zip64
    // records and the fourth puts sizes behind the data.
    const std::string archives[] = {stored("stored.zip", entries), compressed("deflated.zip", files),
                                    compressed("zip64.zip", files, false, true),
                                    compressed("after.zip", files, true)};
    for (const std::string& archive : archives) {
        EXPECT_TRUE(extractor.unzipFile(archive, destination)) << archive;
        for (const StoredEntry& entry : entries) {
            // ASSERT ends the test at the first mismatch. Some entries exceed 256 KB, and a
            // failure prints both contents.
            ASSERT_EQ(readFile(at("out/" + entry.name)), entry.data) << archive << " " << entry.name;
        }
        Poco::File(destination).remove(true);
    }
}

TEST_F(ExtractorTest, AnEntryWhoseLocalHeaderDisagreesWithTheCentralDirectoryIsRefused) {
    const std::vector<StoredEntry> entries = {{"first.txt", "first"}, {"second.txt", "second"}, {"third.txt", "third"}};
    const std::string pristine = zipfixtures::storedArchiveBytes(entries);
    const std::size_t local = zipfixtures::storedHeaderOffset(entries, 1);
    // The end record is the last 22 bytes when the archive has no comment, and its field at 16
    // holds the start of the central directory. Skipping the first entry's 46 byte header and its
    // 9 byte name leads to the second entry's header. This relies on that entry having no extra
    // field or comment.
    const std::size_t centralSecond =
        zipfixtures::readLittleEndian(pristine, pristine.size() - 22 + 16) + 46 + entries[0].name.size();
    const std::string target = at("out/second.txt");
    // Each case changes one four-byte field. In the name, the lowest byte is the first character,
    // so the flip makes "Second.txt". The content is 6 bytes long, so a size of 7 is wrong in
    // either header. The method field is only two bytes wide, so the upper half of the value read
    // is written back unchanged, and 8 claims that the stored bytes are deflated.
    const struct {
        const char* change;
        std::size_t offset;
        std::uint32_t value;
        std::string expected;  // empty: any refusal
    } cases[] = {
        {"local name", local + 30, zipfixtures::readLittleEndian(pristine, local + 30) ^ 0x20,
         "Archive entry missing from the central directory: Second.txt"},
        {"local CRC", local + 14, 0x12345678, "CRC mismatch. Corrupt file: " + target},
        {"local size", local + 22, 7, "Filesizes do not match. Corrupt file: " + target},
        {"central size, larger than the data", centralSecond + 24, 7,
         "Filesizes do not match. Corrupt file: " + target},
        {"local method", local + 8, (zipfixtures::readLittleEndian(pristine, local + 8) & 0xffff0000u) | 8u, ""},
    };
    for (const auto& c : cases) {
        std::string bytes = pristine;
        zipfixtures::patchLittleEndian(bytes, c.offset, c.value);
        const std::string archive = folder.writeFile("disagreeing.zip", bytes);

        const std::string message = errorOf([&] { extractor.unzipFile(archive, destination); });

        if (c.expected.empty()) {
            EXPECT_NE(message, "(nothing thrown)") << c.change;
        } else {
            EXPECT_EQ(message, c.expected) << c.change;
        }
        // The entry before the altered one is unpacked, the altered one leaves no file, and the
        // one after it is never reached.
        EXPECT_EQ(readFile(at("out/first.txt")), "first") << c.change;
        EXPECT_FALSE(Poco::File(target).exists()) << c.change;
        EXPECT_FALSE(Poco::File(at("out/third.txt")).exists()) << c.change;
        Poco::File(destination).remove(true);
    }
}

TEST_F(ExtractorTest, OfSeveralDamagedEntriesInALargeArchiveTheEarliestIsReported) {
    const std::vector<StoredEntry> entries = manyEntries(120);
    std::string bytes = zipfixtures::storedArchiveBytes(entries);
    // Several threads may share an archive of this size, so entry 100 can fail before entry 41 is
    // even reached. The error reported must still be the one that comes first in the archive.
    for (const std::size_t damaged : {100u, 41u}) {
        // This local name hides the fixture's at() until the loop ends.
        const std::size_t at = zipfixtures::storedDataOffset(entries, damaged);
        // An empty entry has no content byte, and the flip would hit whatever follows it.
        ASSERT_FALSE(entries[damaged].data.empty());
        bytes[at] ^= 0x20;
    }
    const std::string archive = folder.writeFile("damaged.zip", bytes);

    EXPECT_EQ(errorOf([&] { extractor.unzipFile(archive, destination); }),
              "CRC mismatch. Corrupt file: " + at("out/" + entries[41].name));
    EXPECT_FALSE(Poco::File(at("out/" + entries[41].name)).exists());
    EXPECT_FALSE(Poco::File(at("out/" + entries[100].name)).exists());
    EXPECT_EQ(readFile(at("out/" + entries[40].name)), entries[40].data);
}

TEST_F(ExtractorTest, InALargeArchiveALaterEntryOfTheSameNameStillWins) {
    std::vector<StoredEntry> entries = manyEntries(60);
    // The insertion moves every entry from index 5 on up by one: the original entry 50 is now
    // entries[51] and shares its name with entries[5]. The indexes in the lines below count after
    // this shift.
    entries.insert(entries.begin() + 5, {entries[50].name, "early"});
    entries.push_back({entries[20].name, "late"});
    EXPECT_TRUE(extractor.unzipFile(stored("twice.zip", entries), destination));
    EXPECT_EQ(readFile(at("out/" + entries[20].name)), "late");
    // The early copy came first, so the content that survives is that of the later entry of this
    // name, now at 51.
    EXPECT_EQ(readFile(at("out/" + entries[5].name)), entries[51].data);
}
