#include "install/HeldFilesTest.h"

#include "vci/testsupport/HeldFile.h"

using vci::testsupport::HeldFile;

// An open file is no obstacle here: the older version goes in the same run.
TEST_F(HeldFilesTest, AnOpenFileDoesNotKeepTheOlderVersion) {
    HeldFile held(heldFile());

    install();

    EXPECT_FALSE(exists(previous));
    EXPECT_FALSE(exists(retired()));
    expectNotLogged(vci::FILE_IN_USE);
}
