#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <Poco/DirectoryIterator.h>
#include <Poco/File.h>
#include <Poco/Path.h>

#include "ZipFixtures.h"
#include "vci/Extractor.h"
#include "vci/PlatformProfile.h"
#include "vci/testsupport/Files.h"
#include "vci/testsupport/TemporaryFolder.h"

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using vci::testsupport::TemporaryFolder;
using vci::testsupport::readFile;

namespace {

// A tmpfs to mount on a folder, with mount options such as "size=1m".
using Mount = std::pair<std::string, std::string>;

const char REFUSED_MARK = '\x01';

std::string systemError(const std::string& what) { return what + ": " + std::strerror(errno); }

// Mounting needs a mount namespace of our own (so that nothing leaks into the
// machine's mounts), and without privileges a user namespace that maps us to root.
std::string enterPrivateMounts(const std::vector<Mount>& mounts) {
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (uid != 0) {
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return systemError("unshare");
        std::ofstream("/proc/self/setgroups") << "deny";
        std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
        std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
    } else if (::unshare(CLONE_NEWNS) != 0) {
        return systemError("unshare");
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return systemError("private /");
    for (const Mount& mount : mounts) {
        Poco::File(mount.first).createDirectories();
        if (::mount("tmpfs", mount.first.c_str(), "tmpfs", 0, mount.second.c_str()) != 0) {
            return systemError("mount tmpfs on " + mount.first);
        }
    }
    return std::string();
}

// Runs `body` in a child process that sees the given small file systems, and
// returns what it returned; the mounts vanish with the child. Skips the test
// where the system refuses to make them.
std::string withSmallFileSystems(const std::vector<Mount>& mounts, const std::function<std::string()>& body) {
    int channel[2];
    if (::pipe(channel) != 0) throw std::runtime_error(systemError("pipe"));
    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error(systemError("fork"));
    if (child == 0) {
        ::close(channel[0]);
        std::string result = enterPrivateMounts(mounts);
        if (!result.empty()) {
            result.insert(result.begin(), REFUSED_MARK);
        } else {
            try {
                result = body();
            } catch (const std::exception& error) {
                result = std::string("escaped: ") + error.what();
            }
        }
        for (std::size_t sent = 0; sent < result.size();) {
            const ssize_t count = ::write(channel[1], result.data() + sent, result.size() - sent);
            if (count <= 0) break;
            sent += static_cast<std::size_t>(count);
        }
        ::_exit(0);
    }
    ::close(channel[1]);
    std::string result;
    char block[4096];
    for (ssize_t count; (count = ::read(channel[0], block, sizeof block)) > 0;) result.append(block, count);
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    return result;
}

// Only std::runtime_error becomes text. Poco's exceptions do not derive from it, so one of those
// would escape instead of passing as a message.
std::string errorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "(nothing thrown)";
}

// Every file below `folder`, so that a test can tell nothing was left behind.
std::string filesUnder(const std::string& folder) {
    std::string files;
    // Folders add nothing to the result themselves, so an empty folder left behind does not count
    // as a leftover.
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
        Poco::File(Poco::Path(path).parent()).createDirectories();
        zipfixtures::writeWithCompress(path, files);
        return path;
    }

    // Runs each operation in a child seeing `mounts`; returns per operation what it
    // threw, then "\nleft:" and the files it left in the destination.
    std::vector<std::string> outcomes(const std::vector<Mount>& mounts,
                                      const std::vector<std::function<void()>>& operations) {
        std::vector<std::string> results;
        for (const auto& operation : operations) {
            const std::string result =
                withSmallFileSystems(mounts, [&] { return errorOf(operation) + "\nleft:" + filesUnder(destination); });
            if (!result.empty() && result[0] == REFUSED_MARK) {
                refusal = result.substr(1);
                return {};
            }
            results.push_back(result);
        }
        return results;
    }

    TemporaryFolder folder;
    vci::Extractor extractor;
    // Has to stay below `folder`, since members are initialised in declaration order and this one
    // calls it.
    const std::string destination = folder.makeFolder("out");
    std::string refusal;
};

// A macro rather than a function because GTEST_SKIP returns from the function it stands in, which
// has to be the test body.
#define SKIP_WHEN_MOUNTING_IS_REFUSED()                                                                       \
    if (!refusal.empty()) GTEST_SKIP() << "a tmpfs in a private mount namespace could not be made: " << refusal

TEST_F(ExtractorDiskSpaceTest, NothingIsUnpackedWhenTheRecordedSizesExceedTheFreeSpace) {
    // The check needs 2097152 + 1 bytes of data and 2 * 4096 for blocks, which makes the 2105345
    // in the message.
    const std::string big = compressed("big.zip", {{"small.txt", "s"}, {"big.bin", std::string(2 << 20, '\0')}});
    // Each of these fits alone; together they do not.
    compressed("src/common/a.zip", {{"a.bin", std::string(600 << 10, 'a')}});
    // Each archive needs 614400 bytes of data, below the 1048576 free, but the two together need
    // 1228800. The check therefore has to add up all archives before unpacking the first.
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

    // `sub` lies inside `destination`, so mounting `destination` after it would hide it. The 1 MiB
    // entry passes the check against 16 MiB and then fails while being written to 256 KiB.
    const auto results = outcomes({{destination, "size=16m"}, {sub, "size=256k"}},
                                  {[&] { extractor.unzipFile(archive, destination); },
                                   [&] { extractor.extractFileFromArchive("sub/big.bin", archive, destination); }});
    SKIP_WHEN_MOUNTING_IS_REFUSED();

    for (const std::string& result : results) {
        EXPECT_THAT(result, HasSubstr("not enough disk space (" + std::string(std::strerror(ENOSPC)) + ")"));
        EXPECT_THAT(result, HasSubstr("big.bin"));
        // A file cut short by a full disk must not be reported as a corrupt archive.
        EXPECT_THAT(result, Not(HasSubstr("CRC")));
        EXPECT_THAT(result, EndsWith("\nleft:"));
    }
}

TEST_F(ExtractorDiskSpaceTest, AnEntryInflatingPastItsRecordedSizeStopsBeforeTheDiskFills) {
    const std::string honest = compressed("honest.zip", {{"bomb.bin", std::string(4 << 20, '\0')}});
    // With a claimed size of 1000 bytes the entry passes the space check on 256 KiB, so only the
    // limit applied while inflating can stop its 4 MiB.
    const std::string bomb = folder.writeFile("bomb.zip", zipfixtures::withClaimedSize(readFile(honest), 1000));

    const auto results = outcomes({{destination, "size=256k"}},
                                  {[&] { extractor.unzipFile(bomb, destination); },
                                   [&] { extractor.extractFileFromArchive("bomb.bin", bomb, destination); }});
    SKIP_WHEN_MOUNTING_IS_REFUSED();

    for (const std::string& result : results) {
        EXPECT_EQ(result, "Refused archive entry bomb.bin: it inflates past its recorded size of 1000 bytes\nleft:");
    }
}
