#include <gtest/gtest.h>

#include <Poco/File.h>

#include <cstdlib>
#include <stdexcept>

#include "TestProperties.h"
#include "vci/PlatformProfile.h"
#include "vci/VciConstants.h"
#include "vci/VciUtils.h"
#include "vci/testsupport/Files.h"
#include "vci/testsupport/ScopedEnvironmentVariable.h"
#include "vci/testsupport/TemporaryFolder.h"
#include "vci/testsupport/UserFolders.h"

using vci::testsupport::ScopedEnvironmentVariable;
using vci::testsupport::TemporaryFolder;
using vci::testsupport::readFile;

using vci::platform::PATH_SEPARATOR;

namespace {

std::string path(std::initializer_list<std::string> parts) {
    std::string joined;
    for (const auto& part : parts) joined += (joined.empty() ? "" : PATH_SEPARATOR) + part;
    return joined;
}

}  // namespace

class PropertiesCommandLineTest : public ::testing::Test {
protected:
    ScopedEnvironmentVariable installRoot{vci::ENV_INSTALL_ROOT};
    TestProperties properties;
};

TEST_F(PropertiesCommandLineTest, ReadsKeysAndValues) {
    struct Case {
        std::vector<std::string> arguments;
        std::string key;
        std::string expected;
    };
    const Case cases[] = {
        {{"-mode", "silent", "-bat"}, "mode", "silent"},
        {{"-mode", "silent", "-bat"}, "bat", "true"},
        {{"\"-source\"", "/some/dir"}, "source", "/some/dir"},
        {{"-source", "\"/a b\""}, "source", "/a b"},
        {{"-mode", "first", "-mode", "second"}, "mode", "second"},
        {{"--double", "x"}, "-double", "x"},
        {{"-empty", "", "-next"}, "empty", ""},
        {{"-quote", "\""}, "quote", ""},
        {{"-flag", "-other"}, "flag", "true"},
        {{"-updateinbackground", "true"}, "mode", "silent"},
        {{"-workflow", "downloadonly"}, "mode", "silent"},
    };
    for (const auto& c : cases) {
        TestProperties fresh;
        fresh.overlay(c.arguments);
        testing::internal::CaptureStdout();
        fresh.dump();
        const std::string dumped = testing::internal::GetCapturedStdout();
        EXPECT_NE(dumped.find("|" + c.key + "| --> |" + c.expected + "|\n"), std::string::npos)
            << c.arguments.front() << "\n" << dumped;
    }
}

TEST_F(PropertiesCommandLineTest, KeysKeepTheirCaseAndValuesCompareExactly) {
    properties.overlay({"-Mode", "silent", "-bat", "TRUE"});
    EXPECT_FALSE(properties.isModeSilent());
    EXPECT_TRUE(properties.isModeInteractive());
    EXPECT_FALSE(properties.isBatModeEnabled());
}

TEST_F(PropertiesCommandLineTest, BareValueFailsAndKeepsEarlierValuesWithoutDerivation) {
    try {
        properties.overlay({"-workflow", "downloadonly", "-oldconnectorversion", "v1.0.0.0", "stray"});
        FAIL() << "no exception";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "Invalid Key: stray");
    }
    EXPECT_TRUE(properties.isDownloadOnlyWorkflow());
    EXPECT_FALSE(properties.isModeSilent());
    EXPECT_EQ(properties.getRestartArgs(), "");

    TestProperties first;
    EXPECT_THROW(first.overlay({"value"}), std::invalid_argument);
}

TEST_F(PropertiesCommandLineTest, OldConnectorVersionDerivesRestartArguments) {
    struct Case {
        std::vector<std::string> arguments;
        std::string expected;
    };
    const Case cases[] = {
        {{"-oldconnectorversion", "v1.7.0.10"}, "startVESPRADriveConnector"},
        {{"-oldconnectorversion", "v1.6.2.3"}, "startVESPRADriveConnector"},
        {{"-oldconnectorversion", "v1.7.0.11"}, ""},
        {{"-oldconnectorversion", "v1.10.0.0"}, ""},
        {{"-oldconnectorversion", "v1.7.0"}, ""},
        {{"-oldconnectorversion", "vgarbage"}, "startVESPRADriveConnector"},
        {{"-oldconnectorversion", "v1.6.0.0", "-restartargs", "given"}, "given"},
    };
    for (const auto& c : cases) {
        TestProperties fresh;
        fresh.overlay(c.arguments);
        EXPECT_EQ(fresh.getRestartArgs(), c.expected) << c.arguments[1];
    }
}

TEST_F(PropertiesCommandLineTest, ModePredicates) {
    properties.overlay({"-prewarm", "true", "-triggeredby", "tray"});
    EXPECT_TRUE(properties.isModePreWarm());
    EXPECT_FALSE(properties.shouldSetupVespraDriveSync());
    EXPECT_TRUE(properties.shouldProcessInstallerHooks());
    TestProperties background;
    background.overlay({"-updateinbackground", "true"});
    EXPECT_FALSE(background.shouldProcessInstallerHooks());
    EXPECT_TRUE(background.shouldSetupVespraDriveSync());
}

class PropertiesTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        properties.put("connector.subroot", "Current");
        properties.put("connector.subroot.defunct", "Former");
        properties.put("connector.launcher.executable", "bin" + std::string(PATH_SEPARATOR) + "launcher");
        properties.put("connector.launcher.executable.defunct", "oldlauncher");
        properties.setConnectorVersion("1.7.0.10");
        properties.overlay({"-installationroot", root.path(), "-downloadroot", "/downloads"});
    }
    TemporaryFolder root;
    TemporaryFolder home;
    ScopedEnvironmentVariable installRoot{vci::ENV_INSTALL_ROOT};
    vci::testsupport::ScopedUserFolders userFolders{home.path()};
    TestProperties properties;
};

TEST_F(PropertiesTreeTest, InstallLocationsFollowRootSubrootAndVersion) {
    EXPECT_EQ(properties.getConnectorVersionAsString(), "v1.7.0.10");
    EXPECT_EQ(properties.getInstallLocation(), path({root.path(), "Current", "v1.7.0.10"}));
    EXPECT_EQ(properties.getInstallLocation("v2", "Other"), path({root.path(), "Other", "v2"}));

    installRoot.set("/elsewhere");
    EXPECT_EQ(properties.getInstallRoot(), "/elsewhere");
    installRoot.set("");
    EXPECT_EQ(properties.getInstallRoot(), root.path());
}

// Windows keeps the environment in UTF-16; the C library's copy of it holds
// only what the ANSI code page can.
TEST_F(PropertiesTreeTest, InstallRootFromTheEnvironmentKeepsEveryCharacter) {
    const std::string named = path({root.path(), vci::testsupport::NON_ASCII_NAME});
    installRoot.set(named);
    EXPECT_EQ(properties.getInstallRoot(), named);
    EXPECT_EQ(properties.getInstallLocation(), path({named, "Current", "v1.7.0.10"}));
}

TEST_F(PropertiesTreeTest, FormerSubrootIsUsedOnlyWhenTheVersionExistsThere) {
    properties.overlay({"-oldconnectorversion", "v1.5.0.0"});
    EXPECT_EQ(properties.getOldInstallLocation(), path({root.path(), "Current", "v1.5.0.0"}));
    EXPECT_EQ(properties.getConnectorLauncherLocation("v1.5.0.0"),
              path({root.path(), "Current", "v1.5.0.0", "bin", "launcher"}));

    root.makeFolder(path({"Former", "v1.5.0.0"}));
    EXPECT_EQ(properties.getOldInstallLocation(), path({root.path(), "Former", "v1.5.0.0"}));
    EXPECT_EQ(properties.getConnectorLauncherLocation("v1.5.0.0"),
              path({root.path(), "Former", "v1.5.0.0", "oldlauncher"}));
}

TEST_F(PropertiesTreeTest, MetadataLocationIgnoresTheRootUnlessInTestHarnessMode) {
    installRoot.set("/elsewhere");
    EXPECT_EQ(properties.getInstallMetadataLocation(), path({userFolders.dataHome(), "Quillfern", "Current"}));
    properties.overlay({"-bat"});
    EXPECT_EQ(properties.getInstallMetadataLocation(), path({"/elsewhere", "Current"}));
}

TEST_F(PropertiesTreeTest, DownloadAndArchiveLocations) {
    EXPECT_EQ(properties.getDownloadLocation(), path({"/downloads", "v1.7.0.10"}));
    EXPECT_EQ(properties.getPackagesRootForDownload(), path({"/downloads", "v1.7.0.10", vci::PACKAGES_FOLDER}));
    properties.overlay({"-archives", "/given"});
    EXPECT_EQ(properties.getArchivesRoot(), "/given");
    properties.overlay({"-source", "/src", "-workflow", "downloadonly"});
    EXPECT_EQ(properties.getArchivesRoot(), path({"/src", vci::PACKAGES_FOLDER}));
    EXPECT_EQ(properties.getDownloadLocation(), "/downloads");
}

TEST_F(PropertiesTreeTest, DeletePropertiesRemovesTheInstalledFileOnly) {
    const std::string file = root.writeFile(
        path({"Current", "v1.7.0.10", vci::INSTALLER_FOLDER, vci::PROPS_FOLDER, vci::PROPERTIES_FILE}), "a=b");
    properties.deleteProperties();
    EXPECT_FALSE(Poco::File(file).exists());
    EXPECT_TRUE(
        Poco::File(root.join(path({"Current", "v1.7.0.10", vci::INSTALLER_FOLDER, vci::PROPS_FOLDER}))).exists());
    EXPECT_NO_THROW(properties.deleteProperties("v9.9.9.9"));
}

TEST(PropertiesConstructionTest, ReadsTheBuildTimeFilesThenTheDefaults) {
    const auto common = vci::VciUtils::loadPropertiesFile(VCI_TEST_ROOT, vci::PROPERTIES_FILE);
    const auto platformOnly = vci::VciUtils::loadPropertiesFile(
        VCI_TEST_ROOT, std::string(vci::PROPERTIES_FILE) + "." + vci::platform::PLATFORM_TAG);
    vci::Properties properties;
    EXPECT_EQ(properties.getConnectorVersionAsString(),
              vci::VERSION_FOLDER_PREFIX + common.at(vci::KEY_CONNECTOR_VERSION));
    EXPECT_EQ(properties.getInstallerVersion(), common.at(vci::KEY_INSTALLER_VERSION));
    EXPECT_EQ(properties.getInstallationSubroot(), common.at("connector.subroot"));
    EXPECT_EQ(properties.getInstallerExecutable(), platformOnly.at("installer.executable"));

    vci::Properties other;
    EXPECT_NE(properties.getDownloadRoot(), other.getDownloadRoot());
    EXPECT_FALSE(Poco::File(properties.getDownloadRoot()).exists());
}

class PropertiesFileTest : public ::testing::Test {
protected:
    std::map<std::string, std::string> load(const std::string& content) {
        folder.writeFile(path({vci::PROPS_FOLDER, vci::PROPERTIES_FILE}), content);
        return vci::VciUtils::loadPropertiesFile(folder.path(), vci::PROPERTIES_FILE);
    }
    TemporaryFolder folder;
};

TEST_F(PropertiesFileTest, SplitsAtTheLastEqualsSignWithAKeyInFront) {
    const auto values = load("a=b=c\n=a=b\nempty=\n  spaced = value  \r\n\n   \n# comment=x\n  #also\nlast=1\nlast=2");
    const std::map<std::string, std::string> expected{
        {"a=b", "c"}, {"=a", "b"}, {"empty", ""}, {"spaced ", " value"}, {"last", "2"}};
    EXPECT_EQ(values, expected);
}

// Long lines once went through a recursive matcher that overflowed the stack.
TEST_F(PropertiesFileTest, ReadsAndRefusesLinesOfAMegabyte) {
    const std::string longText(1 << 20, 'v');
    const auto values = load("  long=" + longText + "  \n" + longText + "=short\n");
    EXPECT_EQ(values.at("long"), longText);
    EXPECT_EQ(values.at(longText), "short");
    EXPECT_THROW(load(longText + "\n"), std::invalid_argument);
}

TEST_F(PropertiesFileTest, LineWithoutKeyFails) {
    const std::pair<std::string, std::string> cases[] = {
        {"=x", "Invalid or missing key in properties file: (=x)"},
        {"  ;not a pair  ", "Invalid or missing key in properties file: (;not a pair)"},
    };
    for (const auto& [line, message] : cases) {
        try {
            load("good=1\n" + line + "\n");
            ADD_FAILURE() << line;
        } catch (const std::invalid_argument& error) {
            EXPECT_EQ(error.what(), message);
        }
    }
}

TEST_F(PropertiesFileTest, ReadsFilesBelowANonAsciiFolderInEitherPlace) {
    const std::string named = folder.join(vci::testsupport::NON_ASCII_NAME);
    const std::string value = std::string(vci::testsupport::NON_ASCII_NAME) + " Connector";
    const struct {
        const char* where;
        std::string file;
    } places[] = {
        {"resources", path({vci::testsupport::NON_ASCII_NAME, vci::RESOURCES_FOLDER, vci::INSTALLER_FOLDER, vci::PROPERTIES_FILE})},
        {"props", path({vci::testsupport::NON_ASCII_NAME, vci::PROPS_FOLDER, vci::PROPERTIES_FILE})},
    };
    for (const auto& place : places) {
        folder.writeFile(place.file, "connector.displayname=" + value + "\r\n");
        const auto values = vci::VciUtils::loadPropertiesFile(named, vci::PROPERTIES_FILE);
        EXPECT_EQ(values, (std::map<std::string, std::string>{{"connector.displayname", value}})) << place.where;
    }
}

TEST_F(PropertiesFileTest, FolderChoiceAndMissingFiles) {
    EXPECT_THROW(
        {
            try {
                vci::VciUtils::loadPropertiesFile(folder.path(), vci::PROPERTIES_FILE);
            } catch (const std::runtime_error& error) {
                EXPECT_STREQ(error.what(), "Couldn't find properties file");
                throw;
            }
        },
        std::runtime_error);

    folder.writeFile(path({vci::RESOURCES_FOLDER, vci::INSTALLER_FOLDER, vci::PROPERTIES_FILE}), "from=resources");
    EXPECT_EQ(vci::VciUtils::loadPropertiesFile(folder.path(), vci::PROPERTIES_FILE).at("from"), "resources");

    folder.makeFolder(vci::PROPS_FOLDER);
    EXPECT_TRUE(vci::VciUtils::loadPropertiesFile(folder.path(), vci::PROPERTIES_FILE).empty());
}
