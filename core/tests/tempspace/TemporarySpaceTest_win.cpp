#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <Poco/Process.h>

#include "vci/TemporarySpace.h"
#include "vci/VciConstants.h"
#include "vci/testsupport/Files.h"
#include "vci/testsupport/HeldFile.h"
#include "vci/testsupport/ScopedEnvironmentVariable.h"
#include "vci/testsupport/TemporaryFolder.h"

using vci::TemporarySpace;
using vci::testsupport::HeldFile;
using vci::testsupport::ScopedEnvironmentVariable;

namespace {

bool exists(const std::string& path) { return std::filesystem::exists(std::filesystem::u8path(path)); }

// The temporary directory of each test is a folder of its own (the system asks
// TMP first); the process-wide run folder is let go before and after.
class TemporarySpaceTest : public ::testing::Test {
protected:
    void SetUp() override { TemporarySpace::release(false); }
    void TearDown() override { TemporarySpace::release(false); }

    vci::testsupport::TemporaryFolder folder;
    ScopedEnvironmentVariable tmp{"TMP", folder.path() + "\\"};
    ScopedEnvironmentVariable temp{"TEMP", folder.path() + "\\"};
};

}  // namespace

TEST_F(TemporarySpaceTest, RunFolderGoesWithTheRunWithAllInIt) {
    const std::string run = TemporarySpace::runFolder();
    ASSERT_EQ(run.rfind(folder.path() + "\\" + vci::TEMPORARY_FOLDER_PREFIX, 0), 0u) << run;
    vci::testsupport::writeFile(TemporarySpace::freshPath("download-") + "\\v1\\packages\\win64.zip", "zip");
    vci::testsupport::writeFile(run + "\\loose.txt", "x");

    TemporarySpace::release(false);

    EXPECT_FALSE(exists(run));
}

// A run's folder is held by the run's process only: once that process is
// killed, the next run sweeps the folder; while a process holds one, it stays.
TEST_F(TemporarySpaceTest, FolderOfAKilledRunIsSweptAndAHeldOneKept) {
    const std::string stale = folder.join(std::string(vci::TEMPORARY_FOLDER_PREFIX) + "killed");
    const std::string live = folder.join(std::string(vci::TEMPORARY_FOLDER_PREFIX) + "live");
    vci::testsupport::writeFile(stale + "\\v1\\packages\\win64.zip", "left by a killed run");
    vci::testsupport::writeFile(live + "\\in-use.txt", "x");
    const HeldFile liveRun(live);
    HeldFile killedRun(stale);
    TemporarySpace::sweepStale();
    ASSERT_TRUE(exists(stale));
    killedRun.kill();

    TemporarySpace::sweepStale();

    EXPECT_FALSE(exists(stale));
    EXPECT_TRUE(exists(live + "\\in-use.txt"));
}

// A file another program holds in the run's folder keeps it at the run's end;
// a later run sweeps it once the file is let go.
TEST_F(TemporarySpaceTest, RunFolderWithAHeldFileIsSweptOnceLetGo) {
    const std::string run = TemporarySpace::runFolder();
    vci::testsupport::writeFile(run + "\\scanned.zip", "zip");
    {
        const HeldFile scanner(run + "\\scanned.zip");
        TemporarySpace::release(false);
        ASSERT_TRUE(exists(run + "\\scanned.zip"));
    }

    TemporarySpace::sweepStale();

    EXPECT_FALSE(exists(run));
}
