/*
 * Checks what the extractor does on a POSIX file system: the permissions it restores, its refusal
 * to follow symbolic links, and names that are ordinary files here though Windows reads them
 * differently. Archives come from the shared fixture, with Unix modes recorded per entry. Results
 * are read back through stat, file contents and listings of the test's folder.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <Poco/File.h>

#include "archive/ExtractorTest.h"
#include "vci/testsupport/Files.h"

using vci::testsupport::readFile;

namespace {

const std::string OUTSIDE = "Refused archive entry outside its destination: ";

// Keeps the setuid, setgid and sticky bits along with the nine permission bits, so that a special
// bit left on a file makes a comparison with 0755 fail. Only the file type is masked out.
mode_t permissionsOf(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

}  // namespace

TEST_F(ExtractorTest, RestoresRecordedPermissionsWithoutSpecialBits) {
    // 0100755 is a regular file with permissions 0755. 0106755 adds setuid and setgid, which must
    // be dropped to leave 0755. A mode of 0 means that none was recorded.
    const std::string archive = stored("modes.zip", {{"bin/run", "#!/bin/sh\n", 0100755},
                                                     {"private.txt", "p", 0100640},
                                                     {"setuid", "s", 0106755},
                                                     {"unrecorded.txt", "u", 0}});
    EXPECT_TRUE(extractor.unzipFile(archive, destination));

    EXPECT_EQ(permissionsOf(at("out/bin/run")), 0755u);
    EXPECT_EQ(permissionsOf(at("out/private.txt")), 0640u);
    EXPECT_EQ(permissionsOf(at("out/setuid")), 0755u);
    // Without a recorded mode the read and write bits may depend on the process's umask, so only
    // the absence of execute bits is checked.
    EXPECT_EQ(permissionsOf(at("out/unrecorded.txt")) & 0111, 0u);
}

TEST_F(ExtractorTest, RefusesToWriteThroughASymbolicLink) {
    const std::string outsideFolder = folder.makeFolder("outside");
    const std::string victim = folder.writeFile("victim.txt", "precious");
    // The destination has to exist beforehand so that links can be planted in it: one stands for a
    // folder on the way to an entry, the other for the entry's own file.
    Poco::File(destination).createDirectories();
    ASSERT_EQ(::symlink(outsideFolder.c_str(), at("out/linked").c_str()), 0);
    ASSERT_EQ(::symlink(victim.c_str(), at("out/file-link").c_str()), 0);

    const std::string throughFolder = stored("folder.zip", {{"linked/planted.txt", "planted"}});
    EXPECT_NE(errorOf([&] { extractor.unzipFile(throughFolder, destination); }), "(nothing thrown)");
    EXPECT_FALSE(Poco::File(at("outside/planted.txt")).exists());

    const std::string overFile = stored("file.zip", {{"file-link", "overwritten"}});
    EXPECT_NE(errorOf([&] { extractor.unzipFile(overFile, destination); }), "(nothing thrown)");
    EXPECT_NE(errorOf([&] { extractor.extractFileFromArchive("file-link", overFile, destination); }),
              "(nothing thrown)");
    EXPECT_EQ(readFile(victim), "precious");
}

TEST_F(ExtractorTest, ALargeArchiveUnpackedByTwoThreadsKeepsEveryFileAndMode) {
    const std::vector<zipfixtures::StoredEntry> entries = manyEntries(300);
    EXPECT_TRUE(extractor.unzipFile(stored("many.zip", entries), destination));
    for (const auto& entry : entries) {
        const std::string path = at("out/" + entry.name);
        ASSERT_EQ(readFile(path), entry.data) << entry.name;
        // Every third entry of manyEntries records no mode, so there is nothing to compare it
        // with.
        if (entry.unixMode != 0) {
            EXPECT_EQ(permissionsOf(path), entry.unixMode & 0777) << entry.name;
        }
    }
}

TEST_F(ExtractorTest, ALinkPlantedInALargeArchivesDestinationIsRefused) {
    const std::string outsideFolder = folder.makeFolder("outside");
    Poco::File(at("out/d3")).createDirectories();
    // Entries whose index leaves 3 modulo 7 and 1 modulo 3 go to d3/s1: 10, 31 and so on up to
    // 199, ten of the 200. Each would be written outside through the link.
    ASSERT_EQ(::symlink(outsideFolder.c_str(), at("out/d3/s1").c_str()), 0);
    const std::string archive = stored("many.zip", manyEntries(200));

    EXPECT_NE(errorOf([&] { extractor.unzipFile(archive, destination); }), "(nothing thrown)");
    std::vector<std::string> planted;
    Poco::File(outsideFolder).list(planted);
    EXPECT_TRUE(planted.empty());
}

// What Windows gives another meaning is an ordinary name on Linux, which
// refuses only what leaves the destination there too.
TEST_F(ExtractorTest, NamesOnlyWindowsRefusesAreOrdinaryFilesOnLinux) {
    for (const WindowsOnlyName& c : windowsOnlyNames()) {
        const std::string archive =
            stored("foreign.zip", {{"inside.txt", "fine"}, {c.name, "payload"}, {"after.txt", "after"}});

        if (c.refusedOnLinux) {
            EXPECT_EQ(errorOf([&] { extractor.unzipFile(archive, destination); }), OUTSIDE + c.name);
            // The exact listing also proves that neither the refused entry nor after.txt left
            // anything behind, inside the destination or beside it.
            EXPECT_EQ(everything(), (std::vector<std::string>{"foreign.zip", "out", "out/inside.txt"})) << c.name;
        } else {
            EXPECT_TRUE(extractor.unzipFile(archive, destination)) << c.name;
            EXPECT_EQ(readFile(at("out/" + c.name)), "payload") << c.name;
            EXPECT_EQ(readFile(at("out/after.txt")), "after") << c.name;
            for (const std::string& path : everything()) {
                const bool inside = path == "out" || path.compare(0, 4, "out/") == 0;
                EXPECT_TRUE(inside || path == "foreign.zip") << c.name << ": " << path;
            }
        }
        // The listing in the next round must not contain files from this one.
        Poco::File(destination).remove(true);
    }
}

TEST_F(ExtractorTest, NamesThatDifferOnlyInCaseAreTwoFilesOnLinux) {
    // The second pair differs in its folder as well, so bin and BIN must become two folders. If a
    // pair shared one file, the first name would read "second".
    for (const auto& [first, second] : caseTwins()) {
        EXPECT_TRUE(extractor.unzipFile(stored("twins.zip", {{first, "first"}, {second, "second"}}), destination));
        EXPECT_EQ(readFile(at("out/" + first)), "first");
        EXPECT_EQ(readFile(at("out/" + second)), "second");
        Poco::File(destination).remove(true);
    }
}
