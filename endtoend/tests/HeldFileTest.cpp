#include <gtest/gtest.h>

#include "EndToEndWorld.h"
#include "InterruptedRuns.h"

// The Linux twins of the Windows cases with a file held by another program: an
// open file keeps nothing from going here, and the outcome must be the same as
// without it (the Windows side runs them in WindowsProgramsTest).
class HeldFileDuringRunsTest : public ::testing::Test {
protected:
    EndToEndWorld world;
    InterruptedRuns runs{world};
};

TEST_F(HeldFileDuringRunsTest, RolloverRemovesTheOldVersionThoughOneOfItsFilesIsOpen) {
    runs.rolloverWhileAFileOfTheOldVersionIsHeld();
}

TEST_F(HeldFileDuringRunsTest, UninstallRemovesTheVersionThoughOneOfItsFilesIsOpen) {
    runs.uninstallWhileAFileOfTheVersionIsHeld();
}
