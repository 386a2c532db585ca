#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include <Poco/Exception.h>
#include <Poco/File.h>

#include "installation/CleanerTest.h"
#include "TestProperties.h"
#include "vci/Cleaner.h"
#include "vci/PlatformProfile.h"
#include "vci/testsupport/Files.h"
#include "vci/testsupport/TemporaryFolder.h"

using vci::testsupport::readFile;

using vci::Cleaner;

namespace {

class ExposedCleaner : public Cleaner {
public:
    using Cleaner::Cleaner;
    using Cleaner::removeRootIfEmpty;
};

}  // namespace

TEST_F(CleanerTest, AcceptsOnlyVersionFoldersInsideTheSubroots) {
    const std::string s = vci::platform::PATH_SEPARATOR;
    const struct {
        std::string path;
        bool accepted;
    } cases[] = {
        {at("S/v1.2.0"), true},
        {at("D/v1.2.0"), true},
        {at("X/v1.2.0"), false},
        {at("S/v1.2.0") + s, false},   // the version folder becomes the holder
        {at("s/v1.2.0"), false},
        {at("S"), false},
        {at("S/.."), false},
        {at("S/."), false},
        {at("S/../S/v1.2.0"), false},
        {at("S") + s + s, false},  // would otherwise name the subroot itself
        {at("S/v1.2.0") + s + s, false},
        {at("S") + s + s + "v1.2.0", false},
        {"v1.2.0", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(accepted(c.path), c.accepted) << c.path;
    }
}

TEST_F(CleanerTest, WithoutAFormerSubrootOnlyTheCurrentOneCounts) {
    properties.put("connector.subroot.defunct", "");
    EXPECT_TRUE(accepted(at("S/v1")));
    EXPECT_FALSE(accepted(at("D/v1")));
    EXPECT_FALSE(accepted(folder.path() + vci::platform::PATH_SEPARATOR + vci::platform::PATH_SEPARATOR + "v1"));
}

TEST_F(CleanerTest, RemovesTheWholeVersionFolderAndNothingBeside) {
    folder.writeFile("S/v1/bin/deep/a.txt", "a");
    folder.writeFile("S/v1/top.txt", "t");
    folder.makeFolder("S/v1/empty");
    folder.writeFile("S/v2/keep.txt", "k");

    Cleaner(at("S/v1"), properties).clean();

    EXPECT_FALSE(Poco::File(at("S/v1")).exists());
    EXPECT_EQ(readFile(at("S/v2/keep.txt")), "k");
}

TEST_F(CleanerTest, AMissingFolderIsAFileSystemError) {
    Cleaner cleaner(at("S/v9"), properties);
    EXPECT_THROW(cleaner.clean(), Poco::FileNotFoundException);
}

TEST_F(CleanerTest, RemovesTheSubrootOnlyWhenItHasBecomeEmpty) {
    folder.makeFolder("S/v1");
    folder.makeFolder("S/v2");
    ExposedCleaner first(at("S/v1"), properties);
    first.clean();
    first.removeRootIfEmpty();
    EXPECT_TRUE(Poco::File(at("S")).exists());

    ExposedCleaner second(at("S/v2"), properties);
    second.clean();
    second.removeRootIfEmpty();
    EXPECT_FALSE(Poco::File(at("S")).exists());
    EXPECT_TRUE(Poco::File(folder.path()).exists());
}
