#include <gtest/gtest.h>

#include <Poco/File.h>
#include <Poco/Path.h>
#include <Poco/Process.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "vci/PlatformProfile.h"
#include "vci/VciConstants.h"
#include "vci/testsupport/TemporaryFolder.h"

// The purge helper run as the uninstaller runs it: a real child process working
// on a real installation tree made here.

namespace {

using vci::platform::PATH_SEPARATOR;

std::string join(const std::string& a, const std::string& b) {
    return a + PATH_SEPARATOR + b;
}

void writeFile(const std::string& path, const std::string& content = "x") {
    Poco::File(Poco::Path(path).parent()).createDirectories();
    std::ofstream(path) << content;
}

// Without following a link: a dangling one still counts.
bool exists(const std::string& path) {
    struct stat status;
    return lstat(path.c_str(), &status) == 0;
}

void sleepMilliseconds(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

class PurgeHelperTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A blank in the path: the helper must take the directory as one argument.
        root = folder.join("purge root");
        subroot = join(join(root, "Quill fern"), "VESPRAConnector");
        installDir = join(subroot, "v1.8.0.0");
        siblingVersion = join(subroot, "v1.7.0.0");
        outside = join(root, "outside");

        writeFile(
            join(join(join(join(installDir, vci::INSTALLER_FOLDER), vci::BIN_FOLDER), vci::platform::PLATFORM_TAG),
                 "vciuninstall"));
        writeFile(join(join(join(installDir, vci::BIN_FOLDER), vci::platform::PLATFORM_TAG), "connector"));
        writeFile(join(installDir, "readme.txt"));
        writeFile(join(join(join(installDir, "data"), "deep"), "state.json"));
        Poco::File(join(installDir, "empty")).createDirectories();
        writeFile(join(siblingVersion, "keep.txt"));
        writeFile(join(join(outside, "folder"), "target.txt"), "outside");
    }

    void TearDown() override {
        if (!mountPoint.empty()) {
            umount2(mountPoint.c_str(), MNT_DETACH);
        }
        if (!immutableFile.empty()) {
            setImmutable(immutableFile, false);
        }
    }

    Poco::ProcessHandle startPurge(const std::vector<std::string>& args) {
        return Poco::Process::launch(VCIPURGE_PROGRAM, args, root);
    }

    int runPurge(const std::vector<std::string>& args) {
        return startPurge(args).wait();
    }

    // Tests run as root, which ignores permissions; an immutable file is one the
    // system refuses to remove even then.
    static bool setImmutable(const std::string& path, bool on) {
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            return false;
        }
        int flags = 0;
        bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            done = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        close(fd);
        return done;
    }

    // A mount point inside the installation: removing it fails with EBUSY for as
    // long as it stays mounted, just as a folder in use does.
    bool mountBusyFolder(const std::string& path) {
        Poco::File(path).createDirectories();
        if (mount("tmpfs", path.c_str(), "tmpfs", 0, "size=1m") != 0) {
            return false;
        }
        mountPoint = path;
        writeFile(join(path, "inside.txt"));
        return true;
    }

    void expectOnlyInstallDirGone() {
        EXPECT_FALSE(exists(installDir));
        EXPECT_TRUE(exists(join(siblingVersion, "keep.txt")));
        EXPECT_TRUE(exists(join(join(outside, "folder"), "target.txt")));
    }

    void expectInstallDirIntact() {
        EXPECT_TRUE(exists(join(installDir, "readme.txt")));
        EXPECT_TRUE(exists(join(join(join(installDir, "data"), "deep"), "state.json")));
        EXPECT_TRUE(exists(join(installDir, vci::INSTALLER_FOLDER)));
    }

    vci::testsupport::TemporaryFolder folder;
    std::string root;
    std::string subroot;
    std::string installDir;
    std::string siblingVersion;
    std::string outside;
    std::string mountPoint;
    std::string immutableFile;
};

}  // namespace

TEST_F(PurgeHelperTest, RefusesMissingOrForeignDirectoryAndDeletesNothing) {
    const std::string lowerCaseMarker = join(join(join(root, "Quill fern"), "vespraconnector"), "v1.8.0.0");
    const std::string noVersionFolder = join(join(root, "Quill fern"), "VESPRAConnector");
    const std::vector<std::vector<std::string>> refused = {{}, {lowerCaseMarker}, {noVersionFolder}, {outside}};
    for (const auto& args : refused) {
        EXPECT_EQ(runPurge(args), 42) << (args.empty() ? "no arguments" : args[0]);
    }
    expectInstallDirIntact();
    EXPECT_TRUE(exists(join(join(outside, "folder"), "target.txt")));
}

TEST_F(PurgeHelperTest, RefusesAProcessIdThatIsNotADecimal32BitNumber) {
    for (const char* processId : {"abc", "12x", "", " 12", "0x10", "2147483648", "-2147483649", "99999999999999999999"}) {
        EXPECT_EQ(runPurge({installDir, processId}), 43) << '"' << processId << '"';
    }
    expectInstallDirIntact();
}

TEST_F(PurgeHelperTest, RemovesTheWholeVersionDirectoryAndNothingElse) {
    EXPECT_EQ(runPurge({installDir}), 0);
    expectOnlyInstallDirGone();
    EXPECT_TRUE(exists(subroot));
}

TEST_F(PurgeHelperTest, AcceptsProcessIdsOfNoRunningProcess) {
    // The largest id and a negative one name no process the helper could wait for.
    EXPECT_EQ(runPurge({installDir, "2147483647", "ignored"}), 0);
    expectOnlyInstallDirGone();
    writeFile(join(installDir, "readme.txt"));
    EXPECT_EQ(runPurge({installDir, "-1"}), 0);
    expectOnlyInstallDirGone();
}

TEST_F(PurgeHelperTest, RemovesSymbolicLinksWithoutTouchingTheirTargets) {
    const std::string outsideFolder = join(outside, "folder");
    Poco::File(outsideFolder).linkTo(join(installDir, "link-to-folder"), Poco::File::LINK_SYMBOLIC);
    Poco::File(join(outsideFolder, "target.txt")).linkTo(join(installDir, "link-to-file"), Poco::File::LINK_SYMBOLIC);
    Poco::File(outsideFolder).linkTo(join(join(installDir, "data"), "nested-link"), Poco::File::LINK_SYMBOLIC);
    Poco::File(outsideFolder)
        .linkTo(join(join(installDir, vci::INSTALLER_FOLDER), "link-in-vci"), Poco::File::LINK_SYMBOLIC);

    EXPECT_EQ(runPurge({installDir}), 0);

    expectOnlyInstallDirGone();
    EXPECT_TRUE(exists(join(outsideFolder, "target.txt")));
}

TEST_F(PurgeHelperTest, WaitsForTheUninstallerToEnd) {
    Poco::ProcessHandle uninstaller = Poco::Process::launch("sleep", {"60"});
    Poco::ProcessHandle purge = startPurge({installDir, std::to_string(uninstaller.id())});
    sleepMilliseconds(1500);
    EXPECT_TRUE(Poco::Process::isRunning(purge));
    expectInstallDirIntact();

    Poco::Process::kill(uninstaller);
    uninstaller.wait();
    EXPECT_EQ(purge.wait(), 0);
    expectOnlyInstallDirGone();
}

TEST_F(PurgeHelperTest, StopsWaitingAfterTenSeconds) {
    Poco::ProcessHandle uninstaller = Poco::Process::launch("sleep", {"60"});
    EXPECT_EQ(runPurge({installDir, std::to_string(uninstaller.id())}), 0);
    EXPECT_TRUE(Poco::Process::isRunning(uninstaller));
    expectOnlyInstallDirGone();
    Poco::Process::kill(uninstaller);
    uninstaller.wait();
}

TEST_F(PurgeHelperTest, KeepsVciAndTheDirectoryWhenAnEntryCannotBeRemoved) {
    const std::string lockedFile = join(join(installDir, "locked"), "pinned.dat");
    writeFile(lockedFile);
    if (!setImmutable(lockedFile, true)) {
        GTEST_SKIP() << "this file system cannot mark a file immutable";
    }
    immutableFile = lockedFile;

    EXPECT_EQ(runPurge({installDir}), 0);

    EXPECT_TRUE(exists(lockedFile));
    EXPECT_TRUE(exists(join(installDir, vci::INSTALLER_FOLDER)));
    EXPECT_FALSE(exists(join(installDir, "readme.txt")));
    EXPECT_FALSE(exists(join(installDir, "data")));
    EXPECT_FALSE(exists(join(installDir, "empty")));
}

TEST_F(PurgeHelperTest, RetriesABusyFolderUntilItIsFree) {
    const std::string busy = join(installDir, "busy");
    if (!mountBusyFolder(busy)) {
        GTEST_SKIP() << "cannot mount a file system here to make a folder busy";
    }
    Poco::ProcessHandle purge = startPurge({installDir});
    // The fifth and last attempt comes ten seconds in; freeing the folder after
    // seven only succeeds if the helper keeps retrying that long.
    sleepMilliseconds(7000);
    EXPECT_TRUE(exists(join(installDir, vci::INSTALLER_FOLDER)));
    ASSERT_EQ(umount2(busy.c_str(), MNT_DETACH), 0);
    mountPoint.clear();

    EXPECT_EQ(purge.wait(), 0);
    expectOnlyInstallDirGone();
}

TEST_F(PurgeHelperTest, LeavesAFolderThatStaysBusyWithVciAndTheDirectory) {
    const std::string busy = join(installDir, "busy");
    if (!mountBusyFolder(busy)) {
        GTEST_SKIP() << "cannot mount a file system here to make a folder busy";
    }
    EXPECT_EQ(runPurge({installDir}), 0);

    EXPECT_TRUE(exists(busy));
    EXPECT_TRUE(exists(join(installDir, vci::INSTALLER_FOLDER)));
    EXPECT_FALSE(exists(join(installDir, "readme.txt")));
    EXPECT_FALSE(exists(join(installDir, "data")));
}
