#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "PurgeHelperTest.h"
#include "vci/testsupport/OtherUser.h"

using namespace purgehelpertest;
using vci::testsupport::OtherUser;

namespace {

// Entries the helper cannot remove: an immutable file, a mounted folder.
class PurgeHelperFaultTest : public PurgeHelperTest {
protected:
    void TearDown() override {
        if (!mountPoint.empty()) {
            umount2(mountPoint.c_str(), MNT_DETACH);
        }
        if (!immutableFile.empty()) {
            setImmutable(immutableFile, false);
        }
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

    std::string mountPoint;
    std::string immutableFile;
};

}  // namespace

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

TEST_F(PurgeHelperFaultTest, KeepsVciAndTheDirectoryWhenAnEntryCannotBeRemoved) {
    const std::string lockedFile = join(join(installDir, "locked"), "pinned.dat");
    writeFile(lockedFile);
    if (!setImmutable(lockedFile, true)) {
        GTEST_SKIP() << "this file system cannot mark a file immutable";
    }
    immutableFile = lockedFile;

    EXPECT_EQ(runPurge({installDir}), 0);

    expectOnlyTheBusyEntryAndVciLeft(lockedFile);
}

TEST_F(PurgeHelperFaultTest, RetriesABusyFolderUntilItIsFree) {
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

TEST_F(PurgeHelperFaultTest, LeavesAFolderThatStaysBusyWithVciAndTheDirectory) {
    const std::string busy = join(installDir, "busy");
    if (!mountBusyFolder(busy)) {
        GTEST_SKIP() << "cannot mount a file system here to make a folder busy";
    }
    EXPECT_EQ(runPurge({installDir}), 0);

    expectOnlyTheBusyEntryAndVciLeft(busy);
}

// Removing an entry takes write permission on the folder it is in, not on the
// entry: a user's read-only file in a writable folder goes, the entries of a
// folder without write permission stay, and with them "vci" and the directory.
// Root, which these tests run as, is bound by neither.
TEST_F(PurgeHelperTest, ReadOnlyEntriesGoAsTheFolderPermissionsAllow) {
    const std::string readOnlyFile = join(join(join(installDir, "data"), "deep"), "state.json");
    const std::string lockedFolder = join(installDir, "locked");
    writeFile(join(lockedFolder, "inside.txt"));
    ASSERT_EQ(::chmod(readOnlyFile.c_str(), 0444), 0);
    ASSERT_EQ(::chmod(lockedFolder.c_str(), 0555), 0);

    if (OtherUser::available()) {
        OtherUser::giveTree(folder.path(), root);
        ASSERT_TRUE(OtherUser::run([&] {
            if (runPurge({installDir}) != 0) throw 1;
        }));
        EXPECT_FALSE(exists(readOnlyFile));
        expectOnlyTheBusyEntryAndVciLeft(join(lockedFolder, "inside.txt"));
    }
    if (::geteuid() == 0) {
        EXPECT_EQ(runPurge({installDir}), 0);
        expectOnlyInstallDirGone();
    }
}
