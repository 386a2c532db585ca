#include <gtest/gtest.h>

#include <Poco/File.h>
#include <Poco/Path.h>

#include "TestProperties.h"
#include "vci/PlatformProfile.h"
#include "vci/VciConstants.h"
#include "vci/VciUtils.h"
#include "vci/testsupport/Files.h"
#include "vci/testsupport/ScopedEnvironmentVariable.h"
#include "vci/testsupport/TemporaryFolder.h"

using vci::testsupport::ScopedEnvironmentVariable;
using vci::testsupport::TemporaryFolder;
using vci::testsupport::readFile;

using vci::VciUtils;
using vci::platform::PATH_SEPARATOR;

TEST(VciUtilsTest, RootOfExecutionIsTwoLevelsAboveTheProgramFolder) {
    // The build names the root as the build machine sees it; where paths have
    // drives, the program sees it on one.
    const std::string root = VciUtils::getRootOfExecution();
    const std::string built = Poco::Path(VCI_TEST_ROOT).toString();
    ASSERT_GE(root.size(), built.size());
    EXPECT_EQ(root.substr(root.size() - built.size()), built);
    EXPECT_LE(root.size() - built.size(), 2u) << root;
    EXPECT_TRUE(Poco::Path(root).isAbsolute()) << root;
}

TEST(VciUtilsTest, DownloadRootsAreFreshAndNotCreated) {
    const std::string first = VciUtils::getDefaultDownloadRoot();
    const std::string second = VciUtils::getDefaultDownloadRoot();
    EXPECT_NE(first, second);
    EXPECT_FALSE(Poco::File(first).exists());
    EXPECT_FALSE(Poco::File(second).exists());
}

TEST(VciUtilsTest, UserNameHasNoBlanks) {
    const std::string name = VciUtils::getUsername();
    EXPECT_FALSE(name.empty());
    EXPECT_EQ(name.find(' '), std::string::npos);
}

class ConnectorInstallationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        properties.put("connector.subroot", "Current");
        properties.put("connector.subroot.defunct", "Former");
        properties.overlay({"-installationroot", root.path()});
    }
    std::string props(const std::string& version) {
        return std::string(vci::KEY_CONNECTOR_VERSION) + "=" + version + "\n";
    }
    std::string join(std::initializer_list<std::string> parts) {
        std::string joined;
        for (const auto& part : parts) joined += (joined.empty() ? "" : PATH_SEPARATOR) + part;
        return joined;
    }
    TemporaryFolder root;
    ScopedEnvironmentVariable installRoot{vci::ENV_INSTALL_ROOT};
    TestProperties properties;
};

TEST_F(ConnectorInstallationsTest, FindsCompleteVersionsUnderBothSubrootsCurrentWins) {
    root.writeFile(join({"Former", "v1.0.0.0", vci::INSTALLER_FOLDER, vci::PROPS_FOLDER, vci::PROPERTIES_FILE}),
                   props("1.0.0.0"));
    root.writeFile(join({"Former", "v1.1.0.0", vci::INSTALLER_FOLDER, vci::PROPS_FOLDER, vci::PROPERTIES_FILE}),
                   props("1.1.0.0"));
    root.writeFile(join({"Current", "v1.1.0.0", vci::INSTALLER_FOLDER, vci::PROPS_FOLDER, vci::PROPERTIES_FILE}),
                   props("1.1.0.0"));
    // The connector's files came out but the installer's did not: incomplete.
    root.writeFile(join({"Current", "v1.2.0.0", vci::PROPS_FOLDER, vci::PROPERTIES_FILE}), props("1.2.0.0"));
    // Complete, but still being unpacked or on its way out.
    root.writeFile(join({"Current", ".v1.5.0.0.staging", vci::INSTALLER_FOLDER, vci::PROPS_FOLDER,
                         vci::PROPERTIES_FILE}), props("1.5.0.0"));
    root.writeFile(join({"Current", ".v1.6.0.0.retired", vci::INSTALLER_FOLDER, vci::PROPS_FOLDER,
                         vci::PROPERTIES_FILE}), props("1.6.0.0"));
    // vci/props exists but is empty: no second place is tried.
    root.makeFolder(join({"Current", "v1.3.0.0", vci::INSTALLER_FOLDER, vci::PROPS_FOLDER}));
    root.writeFile(join({"Current", "v1.3.0.0", vci::PROPS_FOLDER, vci::PROPERTIES_FILE}), props("1.3.0.0"));
    root.writeFile(join({"Current", "v1.4.0.0", vci::INSTALLER_FOLDER, vci::PROPS_FOLDER, vci::PROPERTIES_FILE}),
                   "other=1\n");
    root.writeFile(join({"Current", "stray.txt"}), "x");

    const std::map<std::string, std::string> expected{
        {"1.0.0.0", root.join(join({"Former", "v1.0.0.0"}))},
        {"1.1.0.0", root.join(join({"Current", "v1.1.0.0"}))},
    };
    EXPECT_EQ(VciUtils::getConnectorInstallations(properties), expected);
}

TEST_F(ConnectorInstallationsTest, MissingSubrootsGiveNothing) {
    EXPECT_TRUE(VciUtils::getConnectorInstallations(properties).empty());
}
