#include <gtest/gtest.h>

#include <unistd.h>

#include "VciLogTest.h"
#include "vci/testsupport/Files.h"

using vci::VciLog;
using vci::testsupport::readFile;

// The link leads to a file this process could write, so only a refusal to follow links keeps the
// starting line out of it.
TEST_F(VciLogTest, PlantedLinkIsNotFollowed) {
    const std::string target = folder.writeFile("target", "precious");
    ASSERT_EQ(::symlink(target.c_str(), logFile.c_str()), 0);
    EXPECT_FALSE(VciLog::openLog());
    EXPECT_EQ(readFile(target), "precious");
}
