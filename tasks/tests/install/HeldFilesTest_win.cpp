#include "install/HeldFilesTest.h"

#include "vci/testsupport/HeldFile.h"

using vci::testsupport::HeldFile;

// A file open without delete sharing cannot go: the older version is either
// still whole under its name or set aside, the log says which file kept it, and
// nothing under the older version's name is taken for installed but it.
TEST_F(HeldFilesTest, TheLogNamesTheFileThatKeptTheOlderVersion) {
    HeldFile held(heldFile());

    install();

    EXPECT_TRUE(exists(heldFile()) || exists(retired() + "/bin/scanned.dat"));
    const std::string content = log();
    const std::string::size_type line = content.find(vci::FILE_IN_USE);
    ASSERT_NE(line, std::string::npos) << content;
    EXPECT_NE(content.substr(line, content.find('\n', line) - line).find("scanned.dat"), std::string::npos)
        << content;
}
