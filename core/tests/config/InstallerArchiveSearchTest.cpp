#include <gtest/gtest.h>

#include <filesystem>

#include "TestProperties.h"
#include "vci/VciConstants.h"
#include "vci/testsupport/Archives.h"
#include "vci/testsupport/Files.h"
#include "vci/testsupport/TemporaryFolder.h"

using vci::testsupport::TemporaryFolder;
using vci::testsupport::readFile;

class InstallerArchiveSearchTest : public ::testing::Test {
protected:
    std::string installerArchive(const std::string& name, const std::string& properties) {
        const std::string path = source.join(name);
        vci::testsupport::writeZip(
            path, {{std::string(vci::PROPS_FOLDER) + "/" + vci::PROPERTIES_FILE, properties}, {"bin/program", "x"}});
        return path;
    }
    TemporaryFolder source;
    TestProperties properties;
};

TEST_F(InstallerArchiveSearchTest, FindsInstallersByVersionPreferringTheCurrentPrefix) {
    const std::string older = installerArchive("vci-older.zip", "installer.version=1.9.0.0\n");
    const std::string newest = installerArchive("vci-newest.zip", "installer.version=1.10.0.0\n");
    installerArchive("vespraconnector-same.zip", "installer.version=1.10.0.0\n");
    const std::string legacyOnly = installerArchive("vespraconnector-legacy.zip", "installer.version=1.0.0.0\n");
    installerArchive("vci-unversioned.zip", "connector.version=1.0.0.0\n");
    installerArchive("other.zip", "installer.version=9.0.0.0\n");
    installerArchive("vci-partial.zip.part", "installer.version=9.0.0.0\n");
    source.writeFile("vci-broken.zip", "not a zip at all");

    const auto found = properties.searchInstallerZips(source.path());
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found.at(vci::QfVersion("1.0.0.0")), legacyOnly);
    EXPECT_EQ(found.at(vci::QfVersion("1.9.0.0")), older);
    EXPECT_EQ(found.at(vci::QfVersion("1.10.0.0")), newest);

    properties.overlay({"-source", source.path()});
    EXPECT_EQ(properties.getInstallerZipLocation(), newest);
}

TEST_F(InstallerArchiveSearchTest, FindsAnInstallerBelowANonAsciiFolder) {
    const std::string named = source.join(vci::testsupport::NON_ASCII_NAME);
    const std::string archive = source.join(std::string(vci::testsupport::NON_ASCII_NAME) + "/vci-named.zip");
    vci::testsupport::writeZip(std::filesystem::u8path(archive),
                               {{std::string(vci::PROPS_FOLDER) + "/" + vci::PROPERTIES_FILE, "installer.version=2.0.0.0\n"}});
    properties.overlay({"-source", named});
    EXPECT_EQ(properties.getInstallerZipLocation(), archive);
}

TEST_F(InstallerArchiveSearchTest, NoSourceMeansNoInstaller) {
    EXPECT_EQ(properties.getInstallerZipLocation(), "");
    properties.overlay({"-source", source.join("missing")});
    EXPECT_EQ(properties.getInstallerZipLocation(), "");
    EXPECT_TRUE(properties.searchInstallerZips("").empty());
}
