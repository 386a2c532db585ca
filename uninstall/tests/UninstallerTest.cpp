#include <gtest/gtest.h>

#include <Poco/Process.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "SampleConnectorLayout.h"
#include "vci/InstallerLockFile.h"
#include "vci/PlatformProfile.h"
#include "vci/VciConstants.h"
#include "vci/testsupport/Files.h"
#include "vci/testsupport/Processes.h"
#include "vci/testsupport/ScopedEnvironmentVariable.h"
#include "vci/testsupport/SampleInstallation.h"
#include "vci/testsupport/TemporaryFolder.h"
#include "vci/testsupport/Waiting.h"

// The uninstaller run from an installation of the sample connector, as a user
// would run it: from the installation's own vci folder, with the working hook
// provider stopping the real connector process.

namespace fs = std::filesystem;
using vci::testsupport::SampleInstallation;
using vci::testsupport::TemporaryFolder;
using vci::testsupport::processHasEnded;
using vci::testsupport::readFile;
using vci::testsupport::waitUntil;

namespace {

bool waitUntilGone(const fs::path& path) {
    return waitUntil([&] { return !fs::exists(fs::symlink_status(path)); }, std::chrono::seconds(30),
                     std::chrono::milliseconds(100));
}

// The installer's own files as an installation carries them in its vci folder:
// the programs, the libraries and bundles they load, the build-time properties.
void installInstallerFiles(const fs::path& vciFolder) {
    const fs::path stageBin = VCI_STAGE_BIN_DIR;
    const fs::path bin = vciFolder / vci::BIN_FOLDER / vci::platform::PLATFORM_TAG;
    fs::create_directories(bin);
    for (const auto& entry : fs::directory_iterator(stageBin)) {
        const std::string name = entry.path().filename().string();
        const bool library = name.rfind(vci::platform::BUNDLE_PREFIX, 0) == 0 &&
                             name.find(vci::platform::BUNDLE_SUFFIX) != std::string::npos;
        if (entry.is_directory()) {
            fs::copy(entry.path(), bin / name, fs::copy_options::recursive);
        } else if (library || entry.path() == fs::path(VCIUNINSTALL_PROGRAM) ||
                   entry.path() == fs::path(VCIPURGE_PROGRAM)) {
            fs::copy(entry.path(), bin / name);
        }
    }
    fs::copy(fs::path(VCI_STAGE_DIR) / vci::PROPS_FOLDER, vciFolder / vci::PROPS_FOLDER, fs::copy_options::recursive);
}

class UninstallerTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(root);
        fs::create_directories(temporary);
        installInstallerFiles(fs::path(installDir) / vci::INSTALLER_FOLDER);
        fs::create_directories(fs::path(installRoot) / "VESPRAConnector" / "v1.0.0.0");
        // The hook trace lives in the installation, which the helper deletes; a
        // second name for the same file outside keeps it readable afterwards.
        std::ofstream(fs::path(installDir) / sampleconnector::TRACE_FILE).close();
        fs::create_hard_link(fs::path(installDir) / sampleconnector::TRACE_FILE, traceCopy);
    }

    int startConnector() {
        Poco::Process::launch(installation.launcherPath(), {"-triggeredBy", "test"});
        return installation.waitForConnector();
    }

    int runUninstaller(const std::vector<std::string>& args = {}) {
        const std::string program = (fs::path(installDir) / vci::INSTALLER_FOLDER / vci::BIN_FOLDER /
                                     vci::platform::PLATFORM_TAG / "vciuninstall")
                                        .string();
        const Poco::Process::Env environment{{"QF_VPC_INSTALL_ROOT", installRoot},
                                             {"QF_DEBUG_LOG", logFile},
                                             {"TMPDIR", temporary},
                                             {"HOME", root + "/home"},
                                             {"XDG_DATA_HOME", root + "/home/data"}};
        return Poco::Process::launch(program, args, root, nullptr, nullptr, nullptr, environment).wait();
    }

    std::vector<std::vector<std::string>> hookCalls() const {
        std::vector<std::vector<std::string>> calls;
        std::istringstream lines(readFile(traceCopy));
        for (std::string line; std::getline(lines, line);) {
            std::vector<std::string> fields;
            std::istringstream parts(line);
            for (std::string field; std::getline(parts, field, '\t');) {
                fields.push_back(field);
            }
            calls.push_back(fields);
        }
        return calls;
    }

    void expectOnlyTheVersionPurged() {
        EXPECT_TRUE(waitUntilGone(installDir)) << installDir;
        EXPECT_TRUE(fs::exists(fs::path(installRoot) / "VESPRAConnector" / "v1.0.0.0"));
    }

    // A blank in the path: the installation directory must reach the helper as
    // one argument.
    TemporaryFolder folder;
    std::string root = folder.join("un install");
    std::string installRoot = root + "/Quill fern";
    std::string installDir = installRoot + "/VESPRAConnector/v" + VCI_CONNECTOR_VERSION;
    std::string temporary = root + "/tmp/";
    std::string logFile = root + "/uninstall.log";
    std::string traceCopy = root + "/hooks-trace.log";
    SampleInstallation installation{installDir};
};

}  // namespace

TEST_F(UninstallerTest, StopsTheConnectorRunsPreUninstallAndThenThePurgeRemovesTheVersion) {
    const int connector = startConnector();
    ASSERT_NE(connector, 0);

    EXPECT_EQ(runUninstaller(), 0);

    EXPECT_TRUE(processHasEnded(connector));
    const std::vector<std::vector<std::string>> expected{
        {"stopConnector", installDir, VCI_CONNECTOR_VERSION},
        {"preUninstall", installDir, VCI_CONNECTOR_VERSION, "false"}};
    EXPECT_EQ(hookCalls(), expected);
    const std::string log = readFile(logFile);
    EXPECT_NE(log.find("The result code from stopping the connector is: 0"), std::string::npos) << log;
    EXPECT_NE(log.find("The result code from calling pre-uninstall is: 0"), std::string::npos) << log;
    EXPECT_NE(log.find("Forking off uninstall helper binary"), std::string::npos) << log;
    expectOnlyTheVersionPurged();
}

TEST_F(UninstallerTest, HelperRunsFromAPrivateFolderOfItsOwnInTheTemporaryDirectory) {
    EXPECT_EQ(runUninstaller(), 0);
    expectOnlyTheVersionPurged();

    std::vector<fs::path> folders;
    for (const auto& entry : fs::directory_iterator(temporary)) {
        if (fs::exists(entry.path() / "vcipurge")) {
            folders.push_back(entry.path());
        }
    }
    ASSERT_EQ(folders.size(), 1u);
    struct stat status;
    ASSERT_EQ(stat(folders[0].c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
}

// An installer at work in the same root may be writing this very version.
TEST_F(UninstallerTest, GivesUpWith33WhileAnInstallerWorksInTheRootAndTouchesNothing) {
    vci::InstallerLockFile installer(installRoot);
    ASSERT_TRUE(installer.tryLock());
    const vci::testsupport::ScopedEnvironmentVariable noWait{vci::ENV_LOCK_WAIT_SECONDS, "0"};

    EXPECT_EQ(runUninstaller(), vci::INSTALLATION_IN_PROGRESS_EXIT_CODE);
    EXPECT_TRUE(hookCalls().empty());
    EXPECT_TRUE(fs::exists(fs::path(installDir) / vci::INSTALLER_FOLDER));
    const std::string log = readFile(logFile);
    EXPECT_NE(log.find(vci::LOCK_WAITING_LINE), std::string::npos) << log;
    EXPECT_NE(log.find("Another installation of VESPRA Drive Connector is in progress."), std::string::npos) << log;
    EXPECT_EQ(log.find("Forking off uninstall helper binary"), std::string::npos) << log;
}

TEST_F(UninstallerTest, FailedStopEndsWithItsCodeSkipsPreUninstallAndStillPurges) {
    installation.steer("stopConnector", 5);

    EXPECT_EQ(runUninstaller(), 5);

    const std::vector<std::vector<std::string>> expected{{"stopConnector", installDir, VCI_CONNECTOR_VERSION}};
    EXPECT_EQ(hookCalls(), expected);
    const std::string log = readFile(logFile);
    EXPECT_NE(log.find("Exception happened!\n\tReceived a non-zero response code shutting down the connector"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("pre-uninstall"), std::string::npos) << log;
    expectOnlyTheVersionPurged();
}

TEST_F(UninstallerTest, StopCodeThatWouldReadAsSuccessEndsAsAFailure) {
    installation.steer("stopConnector", 256);
    EXPECT_EQ(runUninstaller(), 99);
    expectOnlyTheVersionPurged();
}

TEST_F(UninstallerTest, TestHarnessModeUsesTheDoNothingProviderBesideTheUninstaller) {
    const int connector = startConnector();
    ASSERT_NE(connector, 0);

    EXPECT_EQ(runUninstaller({"-bat"}), 0);

    EXPECT_TRUE(hookCalls().empty());
    EXPECT_FALSE(processHasEnded(connector));
    expectOnlyTheVersionPurged();
    // Its run folder went with the installation, so nothing else would end it.
    kill(connector, SIGKILL);
    waitUntil([connector] { return processHasEnded(connector); }, std::chrono::seconds(10));
}

TEST_F(UninstallerTest, HooksThatCannotBeLoadedEndWith99AndStillPurge) {
    fs::remove_all(installation.bundleFolder());
    EXPECT_EQ(runUninstaller(), 99);
    EXPECT_NE(readFile(logFile).find("Exception happened!\n\t"), std::string::npos);
    expectOnlyTheVersionPurged();
}

TEST_F(UninstallerTest, IllegalArgumentEndsWith77) {
    EXPECT_EQ(runUninstaller({"notakey"}), 77);
    EXPECT_NE(readFile(logFile).find("Illegal Argument...\n\t"), std::string::npos);
}
