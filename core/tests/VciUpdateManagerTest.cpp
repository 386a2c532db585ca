#include <gtest/gtest.h>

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

using vci::VciJsonException;
using vci::VciUpdateManager;

namespace {

std::string record(const std::string& installerVersion) {
    return "{\"Connector_Version\" : \"1.4.0.0\", \"Installer_Location\" : \"/x/vci/i\", \"Installer_Version\" : \"" +
           installerVersion + "\"}";
}

}  // namespace

class VciUpdateManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        properties.put("installationroot", folder.join("root"));
        properties.put("installer.executable", "installer-program");
        properties.put("updateinbackground", "");
    }

    std::string writeRecord(const std::string& content) {
        return folder.writeFile(std::string("meta") + vci::platform::PATH_SEPARATOR + vci::UPDATE_PENDING_FILE,
                                content);
    }

    TemporaryFolder folder;
    TestProperties properties;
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
                                         vci::INSTALLER_FOLDER + vci::platform::PATH_SEPARATOR + "installer-program";
    EXPECT_EQ(readFile(nestedFolder + vci::platform::PATH_SEPARATOR + vci::UPDATE_PENDING_FILE),
              "{\n"
              "    \"Connector_Version\" : \"1.5.0.2\",\n"
              "    \"Installer_Location\" : \"" + expectedLocation + "\",\n"
              "    \"Installer_Version\" : \"1.2.0.0\"\n"
              "}");
    EXPECT_EQ(manager.getConnectorVersionPendingOnDisk(), "1.5.0.2");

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

TEST_F(VciUpdateManagerTest, ADamagedRecordStopsConstructionAndStaysOnDisk) {
    const std::string damaged = "{\"Connector_Version\" : \"1.4";
    writeRecord(damaged);
    try {
        VciUpdateManager manager(metadataFolder);
        FAIL() << "a damaged record was accepted";
    } catch (const VciJsonException& error) {
        EXPECT_EQ(std::string(error.what()).rfind("Failed to deserialize JSON file, " + recordFile, 0), 0u);
    }
    EXPECT_EQ(readFile(recordFile), damaged);
}
