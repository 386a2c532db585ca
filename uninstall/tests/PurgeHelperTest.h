#pragma once

#include <gtest/gtest.h>

#include <Poco/File.h>
#include <Poco/Path.h>
#include <Poco/Process.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "vci/PlatformProfile.h"
#include "vci/ProcessLauncher.h"
#include "vci/VciConstants.h"
#include "vci/testsupport/Processes.h"
#include "vci/testsupport/TemporaryFolder.h"

// The purge helper run as the uninstaller runs it: a real child process working
// on a real installation tree made here.

namespace purgehelpertest {

using vci::platform::PATH_SEPARATOR;

inline std::string join(const std::string& a, const std::string& b) {
    return a + PATH_SEPARATOR + b;
}

inline void writeFile(const std::string& path, const std::string& content = "x") {
    Poco::File(Poco::Path(path).parent()).createDirectories();
    std::ofstream(path) << content;
}

// Without following a link: a dangling one still counts.
inline bool exists(const std::string& path) {
    return std::filesystem::exists(std::filesystem::symlink_status(path));
}

inline void sleepMilliseconds(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

class PurgeHelperTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A blank in the path: the helper must take the directory as one argument.
        root = folder.join("purge root");
        subroot = join(join(root, "Quill fern"), "VESPRAConnector");
        installDir = join(subroot, "v1.8.0.0");
        siblingVersion = join(subroot, "v1.7.0.0");
        outside = join(root, "outside");

        writeFile(
            join(join(join(join(installDir, vci::INSTALLER_FOLDER), vci::BIN_FOLDER), vci::platform::PLATFORM_TAG),
                 "vciuninstall"));
        writeFile(join(join(join(installDir, vci::BIN_FOLDER), vci::platform::PLATFORM_TAG), "connector"));
        writeFile(join(installDir, "readme.txt"));
        writeFile(join(join(join(installDir, "data"), "deep"), "state.json"));
        Poco::File(join(installDir, "empty")).createDirectories();
        writeFile(join(siblingVersion, "keep.txt"));
        writeFile(join(join(outside, "folder"), "target.txt"), "outside");
    }

    Poco::ProcessHandle startPurge(const std::vector<std::string>& args) {
        return Poco::Process::launch(VCIPURGE_PROGRAM, args, root);
    }

    // Started by the suite's own launcher, which hands on an empty argument as
    // one on every system.
    int runPurge(const std::vector<std::string>& args) {
        return vci::ProcessLauncher::waitForExit(vci::ProcessLauncher::start(VCIPURGE_PROGRAM, args).processId);
    }

    // A stand-in for the uninstaller: a process that runs for a minute.
    static long startSleeper() {
        return vci::ProcessLauncher::start(SLEEPER_PROGRAM, {"60"}).processId;
    }

    static void endSleeper(long processId) {
        vci::testsupport::killProcess(static_cast<int>(processId));
        vci::ProcessLauncher::waitForExit(processId);
    }

    void expectOnlyInstallDirGone() {
        EXPECT_FALSE(exists(installDir));
        EXPECT_TRUE(exists(join(siblingVersion, "keep.txt")));
        EXPECT_TRUE(exists(join(join(outside, "folder"), "target.txt")));
    }

    void expectInstallDirIntact() {
        EXPECT_TRUE(exists(join(installDir, "readme.txt")));
        EXPECT_TRUE(exists(join(join(join(installDir, "data"), "deep"), "state.json")));
        EXPECT_TRUE(exists(join(installDir, vci::INSTALLER_FOLDER)));
    }

    // What a pass leaves when one entry below "busy" could not be removed.
    void expectOnlyTheBusyEntryAndVciLeft(const std::string& busy) {
        EXPECT_TRUE(exists(busy));
        EXPECT_TRUE(exists(join(installDir, vci::INSTALLER_FOLDER)));
        EXPECT_FALSE(exists(join(installDir, "readme.txt")));
        EXPECT_FALSE(exists(join(installDir, "data")));
        EXPECT_FALSE(exists(join(installDir, "empty")));
    }

    vci::testsupport::TemporaryFolder folder;
    std::string root;
    std::string subroot;
    std::string installDir;
    std::string siblingVersion;
    std::string outside;
};

}  // namespace purgehelpertest
