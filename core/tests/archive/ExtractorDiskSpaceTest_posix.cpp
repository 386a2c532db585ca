#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <Poco/DirectoryIterator.h>

#include "ZipFixtures.h"
#include "archive/ExtractorTest.h"
#include "vci/Extractor.h"
#include "vci/PlatformProfile.h"
#include "vci/testsupport/Archives.h"
#include "vci/testsupport/Files.h"
#include "vci/testsupport/SmallFileSystems.h"
#include "vci/testsupport/TemporaryFolder.h"

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using vci::testsupport::SmallFileSystem;
using vci::testsupport::TemporaryFolder;
using vci::testsupport::readFile;

namespace {

// Every file below `folder`, so that a test can tell nothing was left behind.
std::string filesUnder(const std::string& folder) {
    std::string files;
    for (Poco::DirectoryIterator entry(folder), end; entry != end; ++entry) {
        if (entry->isDirectory()) {
            files += filesUnder(entry->path());
        } else {
            files += " " + entry.name();
        }
    }
    return files;
}

}  // namespace

class ExtractorDiskSpaceTest : public ::testing::Test {
protected:
    std::string compressed(const std::string& relative, const std::vector<std::pair<std::string, std::string>>& files) {
        const std::string path = folder.join(relative);
        vci::testsupport::writeZip(path, files);
        return path;
    }

    // Runs each operation in a child seeing `mounts`; returns per operation what it
    // threw, then "\nleft:" and the files it left in the destination.
    std::vector<std::string> outcomes(const std::vector<SmallFileSystem>& mounts,
                                      const std::vector<std::function<void()>>& operations) {
        std::vector<std::string> results;
        for (const auto& operation : operations) {
            const auto outcome = vci::testsupport::runWithSmallFileSystems(
                mounts, [&] { return errorOf(operation) + "\nleft:" + filesUnder(destination); });
            if (!outcome.refusal.empty()) {
                refusal = outcome.refusal;
                return {};
            }
            results.push_back(outcome.result);
        }
        return results;
    }

    TemporaryFolder folder;
    vci::Extractor extractor;
    const std::string destination = folder.makeFolder("out");
    std::string refusal;
};

#define SKIP_WHEN_MOUNTING_IS_REFUSED()                                                                       \
    if (!refusal.empty()) GTEST_SKIP() << "a tmpfs in a private mount namespace could not be made: " << refusal

TEST_F(ExtractorDiskSpaceTest, NothingIsUnpackedWhenTheRecordedSizesExceedTheFreeSpace) {
    const std::string big = compressed("big.zip", {{"small.txt", "s"}, {"big.bin", std::string(2 << 20, '\0')}});
    // Each of these fits alone; together they do not.
    compressed("src/common/a.zip", {{"a.bin", std::string(600 << 10, 'a')}});
    compressed(std::string("src/") + vci::platform::PLATFORM_TAG + "/b.zip", {{"b.bin", std::string(600 << 10, 'b')}});

    const auto results = outcomes({{destination, "size=1m"}},
                                  {[&] { extractor.unzipFile(big, destination); },
                                   [&] { extractor.extractAllArchives(folder.join("src"), destination); },
                                   [&] { extractor.extractFileFromArchive("big.bin", big, destination); }});
    SKIP_WHEN_MOUNTING_IS_REFUSED();

    // Two files of their bytes plus a 4 KiB block each, against an empty 1 MiB.
    EXPECT_EQ(results[0], "Cannot unpack " + big + " into " + destination +
                              ": not enough disk space (needs 2105345 bytes, 1048576 bytes free)\nleft:");
    for (const std::string& result : results) {
        EXPECT_THAT(result, HasSubstr("not enough disk space"));
        EXPECT_THAT(result, EndsWith("\nleft:"));
    }
}

TEST_F(ExtractorDiskSpaceTest, AWriteThatRunsOutOfSpaceSaysSoAndLeavesNoPartialFile) {
    // The destination has room, the folder the entry goes to has not.
    const std::string archive = compressed("full.zip", {{"sub/big.bin", std::string(1 << 20, 'x')}});
    const std::string sub = destination + vci::platform::PATH_SEPARATOR + "sub";

    const auto results = outcomes({{destination, "size=16m"}, {sub, "size=256k"}},
                                  {[&] { extractor.unzipFile(archive, destination); },
                                   [&] { extractor.extractFileFromArchive("sub/big.bin", archive, destination); }});
    SKIP_WHEN_MOUNTING_IS_REFUSED();

    for (const std::string& result : results) {
        EXPECT_THAT(result, HasSubstr("not enough disk space (" + std::string(std::strerror(ENOSPC)) + ")"));
        EXPECT_THAT(result, HasSubstr("big.bin"));
        EXPECT_THAT(result, Not(HasSubstr("CRC")));
        EXPECT_THAT(result, EndsWith("\nleft:"));
    }
}

TEST_F(ExtractorDiskSpaceTest, AnEntryInflatingPastItsRecordedSizeStopsBeforeTheDiskFills) {
    const std::string honest = compressed("honest.zip", {{"bomb.bin", std::string(4 << 20, '\0')}});
    const std::string bomb = folder.writeFile("bomb.zip", zipfixtures::withClaimedSize(readFile(honest), 1000));

    const auto results = outcomes({{destination, "size=256k"}},
                                  {[&] { extractor.unzipFile(bomb, destination); },
                                   [&] { extractor.extractFileFromArchive("bomb.bin", bomb, destination); }});
    SKIP_WHEN_MOUNTING_IS_REFUSED();

    for (const std::string& result : results) {
        EXPECT_EQ(result, "Refused archive entry bomb.bin: it inflates past its recorded size of 1000 bytes\nleft:");
    }
}
