#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <Poco/File.h>

#include "installation/CleanerTest.h"
#include "vci/testsupport/Files.h"
#include "vci/testsupport/OtherUser.h"

using vci::Cleaner;
using vci::testsupport::OtherUser;
using vci::testsupport::readFile;

TEST_F(CleanerTest, RemovesLinksAsLinksAndLeavesTheirTargets) {
    const std::string outsideFolder = folder.makeFolder("outside");
    const std::string outsideFile = folder.writeFile("outside/precious.txt", "precious");
    folder.makeFolder("S/v1/bin");
    ASSERT_EQ(::symlink(outsideFolder.c_str(), at("S/v1/bin/folder-link").c_str()), 0);
    ASSERT_EQ(::symlink(outsideFile.c_str(), at("S/v1/file-link").c_str()), 0);
    ASSERT_EQ(::symlink(at("nowhere").c_str(), at("S/v1/dangling").c_str()), 0);
    ASSERT_EQ(::symlink(outsideFolder.c_str(), at("S/v2").c_str()), 0);

    Cleaner(at("S/v1"), properties).clean();
    Cleaner(at("S/v2"), properties).clean();

    EXPECT_FALSE(Poco::File(at("S/v1")).exists());
    EXPECT_FALSE(Poco::File(at("S/v2")).exists());
    EXPECT_TRUE(Poco::File(outsideFolder).isDirectory());
    EXPECT_EQ(readFile(outsideFile), "precious");
}

// Made and checked one level at a time through descriptors: its paths are
// longer than any the system takes, and it has more levels than the process
// may hold descriptors open.
TEST_F(CleanerTest, RemovesTreesDeeperThanAnyPathAndThanTheDescriptorsAProcessHolds) {
    folder.makeFolder("S/v1");
    folder.writeFile("S/v2/keep.txt", "k");
    const std::string name(40, 'n');
    const int levels = 200;
    int level = ::open(at("S/v1").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(level, 0);
    for (int i = 0; i < levels; ++i) {
        ASSERT_EQ(::mkdirat(level, name.c_str(), 0755), 0) << i;
        const int file = ::openat(level, "f", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(file, 0) << i;
        ::close(file);
        const int next = ::openat(level, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(level);
        ASSERT_GE(next, 0) << i;
        level = next;
    }
    ::close(level);
    ASSERT_GT(levels * (name.size() + 1), 4096u);

    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit fewer = saved;
    fewer.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &fewer), 0);
    std::string failure;
    try {
        Cleaner(at("S/v1"), properties).clean();
    } catch (const std::exception& error) {
        failure = error.what();
    }
    ::setrlimit(RLIMIT_NOFILE, &saved);

    EXPECT_EQ(failure, "");
    EXPECT_FALSE(Poco::File(at("S/v1")).exists());
    EXPECT_EQ(readFile(at("S/v2/keep.txt")), "k");
}

// Removing an entry takes write permission on the folder it is in, not on the
// entry: a user's read-only file in a writable folder goes, a folder without
// write permission keeps its entries and the removal fails. Root, which these
// tests run as, is bound by neither.
TEST_F(CleanerTest, ReadOnlyEntriesGoAsTheFolderPermissionsAllow) {
    const std::string readOnlyFile = folder.writeFile("S/v1/data/state.json", "s");
    folder.writeFile("S/v2/locked/inside.txt", "i");
    ASSERT_EQ(::chmod(readOnlyFile.c_str(), 0444), 0);
    ASSERT_EQ(::chmod(at("S/v2/locked").c_str(), 0555), 0);

    if (OtherUser::available()) {
        OtherUser::giveTree(folder.path(), at("S"));
        EXPECT_TRUE(OtherUser::run([&] { Cleaner(at("S/v1"), properties).clean(); }));
        EXPECT_FALSE(OtherUser::run([&] { Cleaner(at("S/v2"), properties).clean(); }));
        EXPECT_FALSE(Poco::File(at("S/v1")).exists());
        EXPECT_EQ(readFile(at("S/v2/locked/inside.txt")), "i");
    }
    if (::geteuid() == 0) {
        Cleaner(at("S/v2"), properties).clean();
        EXPECT_FALSE(Poco::File(at("S/v2")).exists());
    }
}
