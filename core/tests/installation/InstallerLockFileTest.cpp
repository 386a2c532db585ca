/*
 * Runs several InstallerLockFile objects against one root inside a single process, so the lock has
 * to exclude other objects and not just other processes. Constructing an object opens the file,
 * tryLock() or lock() takes the lock, and destroying the holder releases it. The fixture's
 * freeNow() probes with a temporary object that lets go at once.
 */
#include <gtest/gtest.h>

#include <Poco/File.h>

#include <chrono>
#include <memory>
#include <string>

#include "installation/InstallerLockFileTest.h"
#include "vci/InstallerLockFile.h"
#include "vci/PlatformProfile.h"
#include "vci/VciConstants.h"
#include "vci/testsupport/ScopedEnvironmentVariable.h"

using vci::InstallerLockFile;
using vci::testsupport::ScopedEnvironmentVariable;

namespace {

constexpr std::chrono::milliseconds SHORT_WAIT{300};

}  // namespace

TEST_F(InstallerLockFileTest, CreatesTheRootAndTheFileThere) {
    InstallerLockFile lock(root);
    EXPECT_EQ(lock.path(), root + vci::platform::PATH_SEPARATOR + vci::INSTALLER_LOCK_FILE);
    EXPECT_TRUE(Poco::File(lock.path()).isFile());
    EXPECT_FALSE(lock.isHeld());
}

TEST_F(InstallerLockFileTest, SecondLockWaitsGivesUpAndGetsItOnceReleased) {
    auto first = std::make_unique<InstallerLockFile>(root);
    ASSERT_TRUE(first->tryLock());

    InstallerLockFile second(root);
    // tryLock() answers at once, while lock() keeps trying until its time is up; neither may leave
    // the object marked as held.
    EXPECT_FALSE(second.tryLock());
    EXPECT_FALSE(second.lock(SHORT_WAIT));
    EXPECT_FALSE(second.isHeld());

    first.reset();
    EXPECT_TRUE(second.lock(SHORT_WAIT));
    EXPECT_TRUE(second.isHeld());
    EXPECT_FALSE(freeNow());
}

TEST_F(InstallerLockFileTest, RunGivesUpWhenTheLockStaysTakenAndIgnoresABogusHandOver) {
    InstallerLockFile holder(root);
    ASSERT_TRUE(holder.tryLock());
    // The unreadable handle number is passed over and the run queues normally; with no waiting
    // time it returns null instead of throwing.
    const ScopedEnvironmentVariable bogus{vci::ENV_INSTALLER_LOCK, "not a number"};
    const ScopedEnvironmentVariable noWait{vci::ENV_LOCK_WAIT_SECONDS, "0"};
    EXPECT_EQ(InstallerLockFile::acquireForRun(root), nullptr);
}

TEST_F(InstallerLockFileTest, WaitComesFromTheEnvironmentWithADefault) {
    // The whole text must be a number of zero or more: "0" stays 0, while "-5" and "5s" both give
    // the default of 120 seconds.
    const std::pair<const char*, long> cases[] = {{"7", 7}, {"0", 0}, {"", 120}, {"-5", 120}, {"ten", 120}, {"5s", 120}};
    for (const auto& [text, seconds] : cases) {
        SCOPED_TRACE(text);
        const ScopedEnvironmentVariable wait{vci::ENV_LOCK_WAIT_SECONDS, text};
        EXPECT_EQ(InstallerLockFile::configuredWait().count(), seconds);
    }
}
