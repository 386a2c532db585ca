#include <gtest/gtest.h>

#include <Poco/File.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <string>
#include <thread>

#include "vci/VciUtils.h"
#include "vci/constants/EnvironmentVariables.h"
#include "vci/testsupport/Files.h"
#include "vci/testsupport/ScopedEnvironmentVariable.h"
#include "vci/testsupport/TemporaryFolder.h"

using vci::VciUtils;
using vci::testsupport::ScopedEnvironmentVariable;
using vci::testsupport::TemporaryFolder;
using vci::testsupport::readFile;

TEST(VciUtilsTest, DefaultInstallationRootFollowsTheDataHome) {
    ScopedEnvironmentVariable dataHome(vci::ENV_XDG_DATA_HOME, "/data");
    ScopedEnvironmentVariable home(vci::ENV_HOME);
    EXPECT_EQ(VciUtils::getDefaultInstallationRoot(), "/data/Quillfern");
    dataHome.unset();
    home.set("/home/someone");
    EXPECT_EQ(VciUtils::getDefaultInstallationRoot(), "/home/someone/.local/share/Quillfern");
}

class LauncherTest : public ::testing::Test {
protected:
    std::string script(const std::string& name, const std::string& body) {
        const std::string file = folder.writeFile(name, "#!/bin/sh\n" + body);
        ::chmod(file.c_str(), 0755);
        return file;
    }
    void TearDown() override {
        const std::string pidFile = folder.join("pid");
        if (Poco::File(pidFile).exists()) ::kill(std::stoi(readFile(pidFile)), SIGKILL);
    }
    TemporaryFolder folder;
};

TEST_F(LauncherTest, RunningLauncherGetsTheFailureArguments) {
    const std::string launcher = script("launcher", "echo $$ > \"" + folder.join("pid") + "\"\n" +
                                                        "for a in \"$@\"; do echo \"[$a]\"; done > \"" +
                                                        folder.join("args") + "\"\nexec sleep 30\n");
    EXPECT_EQ(VciUtils::startVESPRAConnector(launcher, true, "tray icon", ""), 0);
    // The launcher writes its arguments on its own time.
    const std::string expected = "[-triggeredBy]\n[VCI_UPDATE_FAILED]\n[-originalTriggeredBy]\n[tray icon]\n";
    for (int i = 0; i < 500 && readFile(folder.join("args")) != expected; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(readFile(folder.join("args")), "[-triggeredBy]\n[VCI_UPDATE_FAILED]\n[-originalTriggeredBy]\n[tray icon]\n");
}

TEST_F(LauncherTest, LauncherThatIsMissingOrEndsAtOnceGives88) {
    EXPECT_EQ(VciUtils::startVESPRAConnector(folder.join("missing"), false, "", ""), 88);
    EXPECT_EQ(VciUtils::startVESPRAConnector(script("quits", "exit 0\n"), true, "x", "y"), 88);
    const std::string notExecutable = folder.writeFile("plain", "#!/bin/sh\nsleep 30\n");
    EXPECT_EQ(VciUtils::startVESPRAConnector(notExecutable, false, "", ""), 88);
}
