#include <gtest/gtest.h>

#include <unistd.h>

#include <Poco/File.h>

#include "installation/CleanerTest.h"
#include "vci/testsupport/Files.h"

using vci::Cleaner;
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
