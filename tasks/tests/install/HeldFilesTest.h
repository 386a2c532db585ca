#pragma once

#include <string>

#include "FakeReleaseFixture.h"
#include "vci/InstallTasks.h"

// An older version with a file another program holds open, installed over.
class HeldFilesTest : public FakeReleaseFixture {
protected:
    void SetUp() override {
        FakeReleaseFixture::SetUp();
        configure({});
        // The path comes from the properties, so configure has to run first.
        previous = properties->getInstallLocation("v1.7.0.10");
        installAt(previous);
        // This file makes the folder count as a complete installation and not as a leftover.
        writeFile(previousProperties(), "connector.version=1.7.0.10\n");
        writeFile(heldFile(), "what a scanner reads");
    }

    std::string previousProperties() const {
        return previous + "/" + vci::INSTALLER_FOLDER + "/" + properties->getPropertiesFile();
    }
    std::string heldFile() const { return previous + "/bin/scanned.dat"; }
    std::string retired() const { return subroot() + "/.v1.7.0.10.retired"; }
    std::string subroot() const {
        return std::filesystem::path(properties->getInstallLocation()).parent_path().string();
    }

    // The release is in place: the connector, the common package and the installer files.
    void expectInstalledAt(const std::string& location) const {
        EXPECT_TRUE(exists(location + "/bin"));
        EXPECT_TRUE(exists(location + "/" + vci::PROPS_FOLDER + "/marker.txt"));
        EXPECT_TRUE(exists(location + "/" + vci::INSTALLER_FOLDER + "/" + properties->getInstallerExecutable()));
    }

    void install() {
        // A new manager for each call lets a second install in one test start like a separate run.
        vci::VciUpdateManager manager(metadataFolder());
        vci::install(*properties, manager);
    }

    std::string previous;
};
