#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

#include <Poco/File.h>

#include "vci/TemporarySpace.h"
#include "vci/VciConstants.h"
#include "vci/testsupport/Files.h"
#include "vci/testsupport/OtherUser.h"
#include "vci/testsupport/ScopedEnvironmentVariable.h"
#include "vci/testsupport/TemporaryFolder.h"

using vci::TemporarySpace;
using vci::testsupport::OtherUser;
using vci::testsupport::readFile;
using vci::testsupport::ScopedEnvironmentVariable;

namespace {

bool exists(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

// The temporary directory of each test is a folder of its own; the process-wide
// run folder is let go before and after, so that it is made there.
class TemporarySpaceTest : public ::testing::Test {
protected:
    void SetUp() override { TemporarySpace::release(false); }
    void TearDown() override { TemporarySpace::release(false); }

    void useAsTemporaryDirectory(const std::string& path) { tmpdir.set(path); }

    vci::testsupport::TemporaryFolder folder;
    ScopedEnvironmentVariable tmpdir{"TMPDIR", folder.path()};
};

}  // namespace

TEST_F(TemporarySpaceTest, RunFolderIsFreshOwnerOnlyAndGoesWithTheRun) {
    const std::string run = TemporarySpace::runFolder();
    EXPECT_EQ(run.rfind(folder.path() + "/" + vci::TEMPORARY_FOLDER_PREFIX, 0), 0u) << run;
    struct stat status {};
    ASSERT_EQ(::lstat(run.c_str(), &status), 0);
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    EXPECT_EQ(status.st_mode & 07777, 0700u);
    EXPECT_EQ(status.st_uid, ::geteuid());

    const std::string first = TemporarySpace::freshPath("download-");
    const std::string second = TemporarySpace::freshPath("download-");
    EXPECT_NE(first, second);
    EXPECT_EQ(first.rfind(run + "/", 0), 0u);
    EXPECT_FALSE(exists(first));
    Poco::File(first + "/v1/packages").createDirectories();

    TemporarySpace::release(false);
    EXPECT_FALSE(exists(run));
    EXPECT_NE(TemporarySpace::runFolder(), run);
}

TEST_F(TemporarySpaceTest, SweepTakesOnlyFoldersNobodyHolds) {
    folder.writeFile("vci-tmp-stale1/v1/packages/linux64.zip", "left by a killed run");
    folder.writeFile("vci-tmp-stale2/file", "x");
    folder.writeFile("vci-tmp-handedover/v9/_tempinstaller_linux64/bin/linux64/installer", "running");
    folder.writeFile("vci-other/file", "not ours to judge");
    folder.writeFile("vci-tmp-file", "a file, no folder");
    const std::string own = TemporarySpace::runFolder();
    folder.writeFile(own.substr(folder.path().size() + 1) + "/download-1/file", "in use");

    // The installer that was handed over holds the folder it runs from.
    TemporarySpace::holdFolderOfProgram(folder.join("vci-tmp-handedover/v9/_tempinstaller_linux64"));
    TemporarySpace::sweepStale();

    EXPECT_FALSE(exists(folder.join("vci-tmp-stale1")));
    EXPECT_FALSE(exists(folder.join("vci-tmp-stale2")));
    EXPECT_TRUE(exists(folder.join("vci-tmp-handedover/v9/_tempinstaller_linux64/bin/linux64/installer")));
    EXPECT_TRUE(exists(own + "/download-1/file"));
    EXPECT_TRUE(exists(folder.join("vci-other/file")));
    EXPECT_TRUE(exists(folder.join("vci-tmp-file")));

    // At its end the handed-over installer removes the folder it ran from.
    TemporarySpace::release(false);
    EXPECT_FALSE(exists(folder.join("vci-tmp-handedover")));
    EXPECT_FALSE(exists(own));
}

TEST_F(TemporarySpaceTest, AFolderKeptForAHandOverIsStaleOnceTheRunEnds) {
    const std::string empty = TemporarySpace::runFolder();
    TemporarySpace::release(true);
    EXPECT_FALSE(exists(empty)) << "nothing in it, so nothing to keep";

    const std::string kept = TemporarySpace::runFolder();
    folder.writeFile(kept.substr(folder.path().size() + 1) + "/download-1/installer", "x");
    TemporarySpace::release(true);
    EXPECT_TRUE(exists(kept + "/download-1/installer"));
    TemporarySpace::sweepStale();
    EXPECT_FALSE(exists(kept));
}

// What a run leaves to the user (the purge helper's copy, say) is no run's: it
// stays through the run's end and the next run's sweep.
TEST_F(TemporarySpaceTest, ALastingFolderIsFreshOwnerOnlyAndOutlivesTheRun) {
    const std::string first = TemporarySpace::createLastingFolder("vcipurge-");
    const std::string second = TemporarySpace::createLastingFolder("vcipurge-");
    EXPECT_NE(first, second);
    for (const std::string& made : {first, second}) {
        EXPECT_EQ(made.rfind(folder.path() + "/vcipurge-", 0), 0u) << made;
        struct stat status {};
        ASSERT_EQ(::lstat(made.c_str(), &status), 0) << made;
        EXPECT_TRUE(S_ISDIR(status.st_mode));
        EXPECT_EQ(status.st_mode & 07777, 0700u);
    }
    TemporarySpace::release(false);
    TemporarySpace::sweepStale();
    EXPECT_TRUE(exists(first));
    EXPECT_TRUE(exists(second));

    useAsTemporaryDirectory(folder.join("gone"));
    EXPECT_THROW(TemporarySpace::createLastingFolder("vcipurge-"), std::runtime_error);
}

// A neighbour plants names in the shared temporary directory before we run: a
// link to a folder of ours, and a folder of their own with a link inside.
TEST_F(TemporarySpaceTest, WhatAnotherUserPlantedIsNeitherFollowedNorRemoved) {
    if (!OtherUser::available()) GTEST_SKIP() << "cannot act as another user here (needs root and user nobody)";
    const std::string shared = OtherUser::makeSharedFolder(folder.path(), "shared");
    useAsTemporaryDirectory(shared);
    const std::string victim = folder.writeFile("victim/precious", "precious");
    const std::string victimFolder = folder.join("victim");
    ASSERT_TRUE(OtherUser::run([&] {
        if (::symlink(victimFolder.c_str(), (shared + "/vci-tmp-link").c_str()) != 0) throw 1;
        if (::mkdir((shared + "/vci-tmp-theirs").c_str(), 0777) != 0) throw 2;
        if (::symlink(victimFolder.c_str(), (shared + "/vci-tmp-theirs/inside").c_str()) != 0) throw 3;
    }));

    TemporarySpace::sweepStale();
    TemporarySpace::holdFolderOfProgram(shared + "/vci-tmp-theirs/bin");
    TemporarySpace::holdFolderOfProgram(shared + "/vci-tmp-link/bin");
    const std::string run = TemporarySpace::runFolder();
    TemporarySpace::release(false);

    EXPECT_EQ(readFile(victim), "precious");
    EXPECT_TRUE(exists(shared + "/vci-tmp-link"));
    EXPECT_TRUE(exists(shared + "/vci-tmp-theirs/inside"));
    EXPECT_FALSE(exists(run));
}
