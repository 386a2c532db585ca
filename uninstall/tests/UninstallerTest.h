#pragma once

#include <gtest/gtest.h>

#include <Poco/Process.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "SampleConnectorLayout.h"
#include "vci/PlatformProfile.h"
#include "vci/VciConstants.h"
#include "vci/testsupport/Files.h"
#include "vci/testsupport/Processes.h"
#include "vci/testsupport/SampleInstallation.h"
#include "vci/testsupport/TemporaryFolder.h"
#include "vci/testsupport/Waiting.h"

// The uninstaller run from an installation of the sample connector, as a user
// would run it: from the installation's own vci folder, with the working hook
// provider stopping the real connector process.

namespace uninstallertest {

namespace fs = std::filesystem;
using vci::testsupport::SampleInstallation;
using vci::testsupport::TemporaryFolder;
using vci::testsupport::processHasEnded;
using vci::testsupport::readFile;
using vci::testsupport::waitUntil;

inline bool waitUntilGone(const fs::path& path) {
    return waitUntil([&] { return !fs::exists(fs::symlink_status(path)); }, std::chrono::seconds(30),
                     std::chrono::milliseconds(100));
}

// The installer's own files as an installation carries them in its vci folder:
// the programs, the libraries and bundles they load, the build-time properties.
inline void installInstallerFiles(const fs::path& vciFolder) {
    const fs::path stageBin = VCI_STAGE_BIN_DIR;
    const fs::path bin = vciFolder / vci::BIN_FOLDER / vci::platform::PLATFORM_TAG;
    fs::create_directories(bin);
    for (const auto& entry : fs::directory_iterator(stageBin)) {
        const std::string name = entry.path().filename().string();
        const bool library = name.find(vci::platform::BUNDLE_SUFFIX) != std::string::npos;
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

    // Whatever the run needs is given with it, not through the test's own
    // environment, which a child started with an environment of its own may not see.
    int runUninstaller(const std::vector<std::string>& args = {}, const Poco::Process::Env& extra = {}) {
        Poco::Process::Env environment = runEnvironment();
        for (const auto& [name, value] : extra) {
            environment[name] = value;
        }
        Poco::ProcessHandle uninstaller =
            Poco::Process::launch(uninstallerProgram(), args, root, nullptr, nullptr, nullptr, environment);
        uninstallerPid = uninstaller.id();
        return uninstaller.wait();
    }

    std::string uninstallerProgram() const {
        return (fs::path(installDir) / vci::INSTALLER_FOLDER / vci::BIN_FOLDER / vci::platform::PLATFORM_TAG /
                (std::string("vciuninstall") + vci::platform::EXECUTABLE_SUFFIX))
            .string();
    }

    // Each system names its temporary directory in its own variables.
    Poco::Process::Env runEnvironment() const {
        return {{vci::ENV_INSTALL_ROOT, installRoot},
                {vci::ENV_DEBUG_LOG, logFile},
                {"TMPDIR", temporary},
                {"TMP", temporary},
                {"TEMP", temporary},
                {vci::ENV_HOME, root + "/home"},
                {vci::ENV_XDG_DATA_HOME, root + "/home/data"}};
    }

    long lastUninstallerPid() const { return uninstallerPid; }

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

    // The helper's copies in the temporary directory: one folder each.
    std::vector<fs::path> helperFolders() const {
        std::vector<fs::path> folders;
        for (const auto& entry : fs::directory_iterator(temporary)) {
            if (fs::exists(entry.path() / (std::string("vcipurge") + vci::platform::EXECUTABLE_SUFFIX))) {
                folders.push_back(entry.path());
            }
        }
        return folders;
    }

    static std::string join(const std::string& folder, const std::string& name) {
        return folder + vci::platform::PATH_SEPARATOR + name;
    }

    // A blank in the path: the installation directory must reach the helper as
    // one argument.
    TemporaryFolder folder;
    std::string root = folder.join("un install");
    std::string installRoot = join(root, "Quill fern");
    std::string installDir = join(join(installRoot, "VESPRAConnector"), std::string("v") + VCI_CONNECTOR_VERSION);
    std::string temporary = join(root, "tmp") + vci::platform::PATH_SEPARATOR;
    std::string logFile = join(root, "uninstall.log");
    std::string traceCopy = join(root, "hooks-trace.log");
    long uninstallerPid = 0;
    SampleInstallation installation{installDir};
};

}  // namespace uninstallertest
