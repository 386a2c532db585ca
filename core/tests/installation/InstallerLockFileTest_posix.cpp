/*
 * Covers what the lock does with POSIX descriptors: handing it to another program, adopting it
 * from a descriptor number, and refusing a lock file that is not a regular file of the current
 * user. A hand-over starts a program with the descriptor left open and its number in an
 * environment variable; acquireForRun() in the new program reads that number and adopts the
 * descriptor. The tests drop the first holder and then call freeNow() to see whether a remaining
 * descriptor still keeps the lock.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "installation/InstallerLockFileTest.h"
#include "vci/InstallerLockFile.h"
#include "vci/ProcessLauncher.h"
#include "vci/VciConstants.h"
#include "vci/testsupport/Files.h"
#include "vci/testsupport/ScopedEnvironmentVariable.h"
#include "vci/testsupport/TemporaryFolder.h"

using vci::InstallerLockFile;
using vci::testsupport::readFile;
using vci::testsupport::ScopedEnvironmentVariable;

namespace {

// Stands for the handle a hand-over leaves open in the new installer.
InstallerLockFile::NativeHandle inheritedCopy(const InstallerLockFile& lock) {
    // The duplicate shares the open file description of the original, so a lock tied to that
    // description lasts until both are closed. F_DUPFD also leaves close-on-exec off in the copy,
    // as it is for a descriptor that came through an exec.
    return ::fcntl(static_cast<int>(lock.handle()), F_DUPFD, 0);
}

}  // namespace

TEST_F(InstallerLockFileTest, AdoptedHandleKeepsTheLockAfterTheFirstHolderIsGone) {
    auto first = std::make_unique<InstallerLockFile>(root);
    ASSERT_TRUE(first->tryLock());
    const InstallerLockFile::NativeHandle handedOver = inheritedCopy(*first);

    InstallerLockFile adopter(root);
    ASSERT_TRUE(adopter.adopt(handedOver));
    EXPECT_TRUE(adopter.isHeld());
    // The adopter opened the file itself when it was constructed; adopting swaps that descriptor
    // for the handed-over one.
    EXPECT_EQ(adopter.handle(), handedOver);
    // Programs the adopter starts must not inherit the lock.
    EXPECT_NE(::fcntl(static_cast<int>(handedOver), F_GETFD) & FD_CLOEXEC, 0);

    // From here the adopted descriptor alone keeps the lock alive.
    first.reset();
    EXPECT_FALSE(freeNow());
}

TEST_F(InstallerLockFileTest, RefusesHandlesThatDoNotCarryThisRootsLock) {
    InstallerLockFile holder(root);
    ASSERT_TRUE(holder.tryLock());
    InstallerLockFile elsewhere(folder.join("other root"));
    ASSERT_TRUE(elsewhere.tryLock());

    struct Case {
        const char* what;
        // A function instead of a value, so that each descriptor is opened when its own case runs.
        std::function<InstallerLockFile::NativeHandle()> handle;
    };
    // The second case is the subtle one: it opens the right file, but a new open() makes a
    // description of its own that does not carry the holder's lock. Matching the file is therefore
    // not enough to adopt a handle.
    const Case cases[] = {
        {"the lock of another root", [&] { return inheritedCopy(elsewhere); }},
        {"this root's file, locked by someone else",
         [&] { return ::open(holder.path().c_str(), O_RDWR | O_CLOEXEC); }},
        {"an unrelated file", [&] { return ::open(folder.writeFile("plain", "x").c_str(), O_RDONLY | O_CLOEXEC); }},
        {"a number that is no open handle", [] { return 987654; }},
        {"no handle", [] { return InstallerLockFile::NO_HANDLE; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InstallerLockFile candidate(root);
        const InstallerLockFile::NativeHandle own = candidate.handle();
        EXPECT_FALSE(candidate.adopt(c.handle()));
        EXPECT_FALSE(candidate.isHeld());
        // A refused handle leaves the candidate with the descriptor it opened itself, so it can
        // still queue for the lock in the ordinary way.
        EXPECT_EQ(candidate.handle(), own);
    }
    EXPECT_TRUE(holder.isHeld());
    EXPECT_FALSE(freeNow());
}

TEST_F(InstallerLockFileTest, PlantedLockFilesThatAreNotARegularFileOfOurOwnAreRefused) {
    const std::string lockPath = root + "/" + vci::INSTALLER_LOCK_FILE;
    struct Case {
        const char* what;
        std::function<void()> plant;
    };
    const std::string target = folder.writeFile("target", "precious");
    const Case cases[] = {
        {"a link to a file", [&] { ASSERT_EQ(::symlink(target.c_str(), lockPath.c_str()), 0); }},
        {"a dangling link", [&] { ASSERT_EQ(::symlink(folder.join("nowhere").c_str(), lockPath.c_str()), 0); }},
        {"a folder", [&] { ASSERT_EQ(::mkdir(lockPath.c_str(), 0700), 0); }},
        // Opening a pipe without a writer would block the run for good.
        {"a pipe", [&] { ASSERT_EQ(::mkfifo(lockPath.c_str(), 0600), 0); }},
    };
    // Each round ends with unlink() for links and pipes and rmdir() for the folder, so the next
    // case finds the name free.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        folder.makeFolder("install root");
        c.plant();
        // The braces build a temporary from root; with parentheses the statement would declare a
        // variable named root.
        EXPECT_THROW(InstallerLockFile{root}, std::runtime_error);
        ::unlink(lockPath.c_str());
        ::rmdir(lockPath.c_str());
    }
    // Neither link may be followed: the first would expose the target's content to a write, the
    // second would create "nowhere".
    EXPECT_EQ(readFile(target), "precious");
    EXPECT_FALSE(::access(folder.join("nowhere").c_str(), F_OK) == 0);
}

TEST_F(InstallerLockFileTest, RefusesALockFileOfAnotherUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "handing a file to another user needs root";
    folder.makeFolder("install root");
    const std::string lockPath = folder.writeFile("install root/" + std::string(vci::INSTALLER_LOCK_FILE), "");
    // The file is regular and lies at the right place, so its owner is the one thing left to
    // refuse it for.
    ASSERT_EQ(::chown(lockPath.c_str(), 65534, 65534), 0);
    EXPECT_THROW(InstallerLockFile{root}, std::runtime_error);
}

// Only a hand-over passes the lock on; any other program started while it is
// held (the connector, say) must not keep it alive.
TEST_F(InstallerLockFileTest, OnlyAProgramStartedAsAHandOverInheritsTheLock) {
    for (const bool handOver : {false, true}) {
        SCOPED_TRACE(handOver ? "hand-over" : "other program");
        auto lock = std::make_unique<InstallerLockFile>(root);
        ASSERT_TRUE(lock->tryLock());
        vci::ProcessLauncher::InheritedHandle inherited;
        if (handOver) inherited = {lock->handle(), vci::ENV_INSTALLER_LOCK};
        // exec replaces the shell with sleep, so processId names the process that may hold the
        // descriptor. Without it the kill could end the shell and leave a sleep behind that still
        // has the lock.
        const vci::ProcessLauncher::Launch child =
            vci::ProcessLauncher::start("/bin/sh", {"-c", "exec sleep 60"}, inherited);
        ASSERT_TRUE(child.running);

        lock.reset();
        // This process has let go, so the lock is still taken exactly when the child inherited the
        // descriptor.
        EXPECT_EQ(freeNow(), !handOver);
        ::kill(static_cast<pid_t>(child.processId), SIGKILL);
        // A killed process closes its descriptors as it ends, so the probe below has to come after
        // the wait.
        vci::ProcessLauncher::waitForExit(child.processId);
        EXPECT_TRUE(freeNow());
    }
}

TEST_F(InstallerLockFileTest, HandOverPassesTheHandleNumberInTheEnvironment) {
    InstallerLockFile lock(root);
    ASSERT_TRUE(lock.tryLock());
    const std::string out = folder.join("seen");
    const vci::ProcessLauncher::Launch child = vci::ProcessLauncher::start(
        "/bin/sh", {"-c", "echo \"$" + std::string(vci::ENV_INSTALLER_LOCK) + "\" > '" + out + "'"},
        {lock.handle(), vci::ENV_INSTALLER_LOCK});
    // The shell has to finish before its output is read. The number it echoes equals the parent's,
    // because a descriptor keeps its number across fork and exec.
    vci::ProcessLauncher::waitForExit(child.processId);
    EXPECT_EQ(readFile(out), std::to_string(lock.handle()) + "\n");
}

TEST_F(InstallerLockFileTest, RunTakesOverTheHandedOverLockAndClearsTheVariable) {
    auto first = std::make_unique<InstallerLockFile>(root);
    ASSERT_TRUE(first->tryLock());
    const ScopedEnvironmentVariable handedOver{vci::ENV_INSTALLER_LOCK, std::to_string(inheritedCopy(*first))};
    // The first object still holds the lock and there is no waiting time, so the run can succeed
    // only by adopting the descriptor.
    const ScopedEnvironmentVariable noWait{vci::ENV_LOCK_WAIT_SECONDS, "0"};

    const std::unique_ptr<InstallerLockFile> run = InstallerLockFile::acquireForRun(root);
    ASSERT_NE(run, nullptr);
    EXPECT_TRUE(run->isHeld());
    // A number left in the environment would reach programs started later, in which it names no
    // descriptor or a different one.
    EXPECT_EQ(std::getenv(vci::ENV_INSTALLER_LOCK), nullptr);
    first.reset();
    EXPECT_FALSE(freeNow());
}

