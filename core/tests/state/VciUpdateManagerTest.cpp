#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <Poco/File.h>

#include "TestProperties.h"
#include "vci/PlatformProfile.h"
#include "vci/VciConstants.h"
#include "vci/VciUpdateManager.h"
#include "vci/testsupport/Files.h"
#include "vci/testsupport/TemporaryFolder.h"

using vci::testsupport::TemporaryFolder;
using vci::testsupport::readFile;

using vci::VciUpdateManager;

namespace {

// A path as a JSON string holds it: the backslashes of a Windows path doubled.
std::string jsonText(const std::string& path) {
    std::string text;
    for (const char c : path) text += c == '\\' ? std::string("\\\\") : std::string(1, c);
    return text;
}

std::string record(const std::string& installerVersion, const std::string& installerLocation) {
    return "{\"Connector_Version\" : \"1.4.0.0\", \"Installer_Location\" : \"" + jsonText(installerLocation) +
           "\", \"Installer_Version\" : \"" + installerVersion + "\"}";
}

}  // namespace

class VciUpdateManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        properties.put("installationroot", folder.join("root"));
        properties.put("installer.executable", std::string("installer-program") + vci::platform::EXECUTABLE_SUFFIX);
        properties.put("updateinbackground", "");
    }

    std::string writeRecord(const std::string& content) {
        return folder.writeFile(std::string("meta") + vci::platform::PATH_SEPARATOR + vci::UPDATE_PENDING_FILE,
                                content);
    }

    std::string record(const std::string& installerVersion) { return ::record(installerVersion, installer); }

    TemporaryFolder folder;
    TestProperties properties;
    // The installer a usable record names.
    const std::string installer = [this] {
        const std::string program =
            folder.writeFile(std::string("installer") + vci::platform::EXECUTABLE_SUFFIX, "#!/bin/sh\n");
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);
        return program;
    }();
    const std::string metadataFolder = folder.join("meta");
    const std::string recordFile = metadataFolder + vci::platform::PATH_SEPARATOR + vci::UPDATE_PENDING_FILE;
};

TEST_F(VciUpdateManagerTest, SavingCreatesTheFolderAndWritesTheRecord) {
    properties.setConnectorVersion("1.5.0.2");
    properties.setInstallerVersion("1.2.0.0");
    const std::string nestedFolder = folder.join("a") + vci::platform::PATH_SEPARATOR + "meta";
    VciUpdateManager manager(nestedFolder);

    manager.saveMetadata(properties);

    const std::string expectedLocation = properties.getInstallLocation() + vci::platform::PATH_SEPARATOR +
                                         vci::INSTALLER_FOLDER + vci::platform::PATH_SEPARATOR + "installer-program" +
                                         vci::platform::EXECUTABLE_SUFFIX;
    const std::string lineEnd = vci::platform::LINE_END;
    EXPECT_EQ(readFile(nestedFolder + vci::platform::PATH_SEPARATOR + vci::UPDATE_PENDING_FILE),
              "{" + lineEnd +
              "    \"Connector_Version\" : \"1.5.0.2\"," + lineEnd +
              "    \"Installer_Location\" : \"" + jsonText(expectedLocation) + "\"," + lineEnd +
              "    \"Installer_Version\" : \"1.2.0.0\"" + lineEnd +
              "}");
    EXPECT_EQ(manager.getConnectorVersionPendingOnDisk(), "1.5.0.2");

    // Read back once the installer it names is there.
    vci::testsupport::writeFile(expectedLocation, "#!/bin/sh\n");
    std::filesystem::permissions(expectedLocation, std::filesystem::perms::owner_all);
    VciUpdateManager reread(nestedFolder);
    EXPECT_EQ(reread.getConnectorVersionPendingOnDisk(), "1.5.0.2");
    EXPECT_EQ(reread.getInstallerVersionPendingOnDisk(), "1.2.0.0");
    EXPECT_EQ(reread.getInstallerLocationReadyToRollover(), expectedLocation);
}

TEST_F(VciUpdateManagerTest, WithoutARecordNothingIsPending) {
    properties.setInstallerVersion("1.0.0.0");
    VciUpdateManager manager(metadataFolder);
    EXPECT_EQ(manager.getConnectorVersionPendingOnDisk(), "");
    EXPECT_EQ(manager.getInstallerVersionPendingOnDisk(), "");
    EXPECT_EQ(manager.getInstallerLocationReadyToRollover(), "");
    EXPECT_FALSE(manager.shouldRolloverConnector(properties));
    EXPECT_FALSE(manager.isCurrentVersionLowerThanPendingVersion(properties));
    EXPECT_NO_THROW(manager.deleteMetadata());
}

TEST_F(VciUpdateManagerTest, ComparesInstallerVersionsAsText) {
    const struct {
        const char* current;
        const char* recorded;
        bool background;
        bool rollover;
        bool currentIsLower;
    } cases[] = {
        {"1.2.0.0", "1.2.0.0", false, true, false},
        {"1.2.0.0", "1.3.0.0", false, true, true},
        {"1.3.0.0", "1.2.0.0", false, false, false},
        {"10.0.0.0", "9.0.0.0", false, true, true},   // "9" sorts after "1"
        {"9.0.0.0", "10.0.0.0", false, false, false},
        {"1.2", "1.2.0.0", false, true, true},        // a prefix is the lesser text
        {"1.2.0.0", "1.3.0.0", true, false, true},    // never while updating in the background
    };
    for (const auto& c : cases) {
        writeRecord(record(c.recorded));
        properties.setInstallerVersion(c.current);
        properties.put("updateinbackground", c.background ? "true" : "");
        VciUpdateManager manager(metadataFolder);
        EXPECT_EQ(manager.shouldRolloverConnector(properties), c.rollover) << c.current << " vs " << c.recorded;
        EXPECT_EQ(manager.isCurrentVersionLowerThanPendingVersion(properties), c.currentIsLower)
            << c.current << " vs " << c.recorded;
    }
}

TEST_F(VciUpdateManagerTest, DeletingRemovesTheFileButKeepsTheValuesRead) {
    writeRecord(record("1.2.0.0"));
    properties.setInstallerVersion("1.2.0.0");
    VciUpdateManager manager(metadataFolder);

    manager.deleteMetadata();

    EXPECT_FALSE(Poco::File(recordFile).exists());
    EXPECT_TRUE(Poco::File(metadataFolder).exists());
    EXPECT_EQ(manager.getConnectorVersionPendingOnDisk(), "1.4.0.0");
    EXPECT_FALSE(manager.shouldRolloverConnector(properties));
    EXPECT_FALSE(manager.isCurrentVersionLowerThanPendingVersion(properties));
}

TEST_F(VciUpdateManagerTest, AnUnusableRecordIsSetAsideAndNothingIsPending) {
    const std::string notRunnable = folder.writeFile("not-runnable", "data");
    const struct {
        const char* what;
        std::string content;
    } cases[] = {
        {"empty", ""},
        {"not JSON", "{\"Connector_Version\" : \"1.4"},
        {"no installer version", "{\"Connector_Version\" : \"1.4.0.0\", \"Installer_Location\" : \"" + installer + "\"}"},
        {"names a missing installer", ::record("9.0.0.0", folder.join("gone"))},
        {"names a folder", ::record("9.0.0.0", folder.path())},
        {"names a file that cannot be run", ::record("9.0.0.0", notRunnable)},
    };
    properties.setInstallerVersion("1.0.0.0");
    writeRecord("older unusable one");
    Poco::File(recordFile).renameTo(recordFile + ".unusable");
    for (const auto& c : cases) {
        writeRecord(c.content);
        VciUpdateManager manager(metadataFolder);

        EXPECT_FALSE(Poco::File(recordFile).exists()) << c.what;
        EXPECT_EQ(readFile(recordFile + ".unusable"), c.content) << c.what;
        EXPECT_FALSE(manager.shouldRolloverConnector(properties)) << c.what;
        EXPECT_FALSE(manager.isCurrentVersionLowerThanPendingVersion(properties)) << c.what;
        EXPECT_EQ(manager.getInstallerLocationReadyToRollover(), "") << c.what;
    }
}

TEST_F(VciUpdateManagerTest, AUsableRecordStaysWhereItIs) {
    writeRecord(record("9.0.0.0"));
    properties.setInstallerVersion("1.0.0.0");
    VciUpdateManager manager(metadataFolder);
    EXPECT_TRUE(manager.isCurrentVersionLowerThanPendingVersion(properties));
    EXPECT_EQ(manager.getInstallerLocationReadyToRollover(), installer);
    EXPECT_FALSE(Poco::File(recordFile + ".unusable").exists());
}

// A record an earlier installer wrote, with lines ending in LF alone, reads as
// one ending in CR LF does.
TEST_F(VciUpdateManagerTest, ARecordReadsWhicheverWayItsLinesEnd) {
    properties.setInstallerVersion("1.0.0.0");
    for (const std::string lineEnd : {"\n", "\r\n"}) {
        SCOPED_TRACE(lineEnd.size());
        writeRecord("{" + lineEnd + "    \"Connector_Version\" : \"1.4.0.0\"," + lineEnd +
                    "    \"Installer_Location\" : \"" + jsonText(installer) + "\"," + lineEnd +
                    "    \"Installer_Version\" : \"9.0.0.0\"" + lineEnd + "}");
        VciUpdateManager manager(metadataFolder);
        EXPECT_EQ(manager.getConnectorVersionPendingOnDisk(), "1.4.0.0");
        EXPECT_EQ(manager.getInstallerVersionPendingOnDisk(), "9.0.0.0");
        EXPECT_EQ(manager.getInstallerLocationReadyToRollover(), installer);
        EXPECT_TRUE(manager.isCurrentVersionLowerThanPendingVersion(properties));
        EXPECT_FALSE(Poco::File(recordFile + ".unusable").exists());
    }
}
