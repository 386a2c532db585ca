/*
 * Exercises the purge helper from outside, judging it by its exit code and by what remains on
 * disk. The refusal tests expect 42 for a directory and 43 for a process id, with the tree
 * untouched. The others expect the version folder gone and its neighbours kept. Where timing
 * matters, a sleeper process plays the uninstaller, and the test decides when it ends.
 */
#include "PurgeHelperTest.h"

#include <memory>

#include "vci/InstallerLockFile.h"
#include "vci/testsupport/Waiting.h"

using namespace purgehelpertest;

TEST_F(PurgeHelperTest, RefusesMissingOrForeignDirectoryAndDeletesNothing) {
    // Differs from the real version folder only in the case of one name, so the helper's check has
    // to be case-sensitive.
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
    // 2147483648 and -2147483649 lie one step outside the signed 32-bit range; the last value
    // would not fit 64 bits either.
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
    // The first run removed the folder, so this brings it back for the second.
    writeFile(join(installDir, "readme.txt"));
    EXPECT_EQ(runPurge({installDir, "-1"}), 0);
    expectOnlyInstallDirGone();
}

TEST_F(PurgeHelperTest, WaitsForTheUninstallerToEnd) {
    const long uninstaller = startSleeper();
    Poco::ProcessHandle purge = startPurge({installDir, std::to_string(uninstaller)});
    // Long enough for a helper that did not wait to start deleting, yet well short of its
    // ten-second limit.
    sleepMilliseconds(1500);
    EXPECT_TRUE(Poco::Process::isRunning(purge));
    expectInstallDirIntact();

    endSleeper(uninstaller);
    EXPECT_EQ(purge.wait(), 0);
    expectOnlyInstallDirGone();
}

// The uninstaller hands its lock to the helper as it does: an installer that
// asks for the lock while the helper waits for the uninstaller does not get it,
// and once it does, the version is gone.
TEST_F(PurgeHelperTest, HoldsTheUninstallersLockUntilTheVersionIsGone) {
    const long uninstaller = startSleeper();
    {
        // The test's own lock object ends with this block, so that the refusal checked below comes
        // from the helper's hold on the lock.
        vci::InstallerLockFile lock(root);
        ASSERT_TRUE(lock.tryLock());
        vci::ProcessLauncher::InheritedHandle inherited;
        inherited.handle = lock.handle();
        inherited.variable = vci::ENV_INSTALLER_LOCK;
        const long helper = vci::ProcessLauncher::startDetached(
            VCIPURGE_PROGRAM, {installDir, std::to_string(uninstaller)}, root, inherited);
        ASSERT_GT(helper, 0);
        lock.finishHandOver(helper);
    }
    sleepMilliseconds(1000);
    EXPECT_FALSE(vci::InstallerLockFile(root).tryLock());
    expectInstallDirIntact();

    endSleeper(uninstaller);
    std::unique_ptr<vci::InstallerLockFile> installer;
    ASSERT_TRUE(vci::testsupport::waitUntil(
        [&] {
            // Each try uses a fresh lock object; the one that succeeds stays in installer and
            // holds the lock while the tree is checked.
            installer = std::make_unique<vci::InstallerLockFile>(root);
            return installer->tryLock();
        },
        std::chrono::seconds(30)));
    expectOnlyInstallDirGone();
}

TEST_F(PurgeHelperTest, StopsWaitingAfterTenSeconds) {
    const long uninstaller = startSleeper();
    EXPECT_EQ(runPurge({installDir, std::to_string(uninstaller)}), 0);
    // The sleeper runs for 60 seconds, so finding it alive shows that the helper gave up waiting
    // rather than saw it end.
    EXPECT_FALSE(vci::testsupport::processHasEnded(static_cast<int>(uninstaller)));
    expectOnlyInstallDirGone();
    endSleeper(uninstaller);
}
