#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "vci/Properties.h"
#include "vci/VciLog.h"
#include "vci/VciUpdateManager.h"
#include "vci/base/TextConversion.h"
#include "vci/constants/EnvironmentVariables.h"
#include "vci/installer/WindowOperations.h"
#include "vci/installer/WorkflowContext.h"
#include "vci/installer/WorkflowTasks.h"
#include "vci/testsupport/Files.h"
#include "vci/testsupport/ScopedEnvironmentVariable.h"
#include "vci/testsupport/TemporaryFolder.h"

namespace installertest {

namespace fs = std::filesystem;

using vci::testsupport::ScopedEnvironmentVariable;
using vci::testsupport::TemporaryFolder;
using vci::testsupport::readFile;
using vci::testsupport::writeFile;

// A Properties built the way the program builds it: the test tree's build-time
// properties, then the command line.
inline std::unique_ptr<vci::Properties> makeProperties(const std::vector<std::string>& arguments) {
    auto properties = std::make_unique<vci::Properties>();
    std::vector<std::wstring> wide;
    for (const std::string& argument : arguments) {
        wide.push_back(vci::widen(argument));
    }
    std::vector<const wchar_t*> argv;
    for (const std::wstring& argument : wide) {
        argv.push_back(argument.c_str());
    }
    properties->overlayArgv(static_cast<int>(argv.size()), argv.data());
    return properties;
}

// The pending-update state as the workflow sees it, without a file.
class FakeUpdateManager : public vci::VciUpdateManager {
public:
    // The folder goes to the base class only; the three overrides answer from the fields below.
    explicit FakeUpdateManager(const std::string& emptyFolder) : VciUpdateManager(emptyFolder) {}

    bool shouldRolloverConnector(vci::Properties&) override { return rollover; }
    bool isCurrentVersionLowerThanPendingVersion(vci::Properties&) override { return pendingIsNewer; }
    std::string getInstallerLocationReadyToRollover() override { return pendingInstaller; }

    // The defaults describe a machine with no pending update.
    bool rollover = false;
    bool pendingIsNewer = false;
    std::string pendingInstaller;
};

// Task table whose entries record their calls, answer as set, and throw what a
// test hands them.
class FakeTasks {
public:
    // Left at their defaults, these fields make each yes-or-no question answer no.
    bool showUI = false;
    bool grabUpdate = false;
    std::string grabbedInstaller;
    bool alreadyInstalled = false;
    bool startOld = false;
    // Keyed by the name the entry passes to record(); a misspelt key is simply never found. A hook
    // need not throw: it may also sleep or block to stand in for a slow task.
    std::map<std::string, std::function<void()>> failures;
    // Names in call order, including tasks whose hook then threw. There is no lock, so read it
    // after the workflow has stopped calling.
    std::vector<std::string> calls;

    vci::WorkflowTasks table() {
        vci::WorkflowTasks tasks;
        tasks.shouldShowUI = [this](vci::Properties&, vci::VciUpdateManager&) {
            return record("shouldShowUI", showUI);
        };
        tasks.shouldGrabUpdateFromWeb = [this](vci::Properties&, vci::VciUpdateManager&) {
            return record("shouldGrabUpdateFromWeb", grabUpdate);
        };
        tasks.grabInstallerFromWeb = [this](vci::Properties&) {
            return record("grabInstallerFromWeb", grabbedInstaller);
        };
        // Tasks without a result pass a dummy true so that they can share record(); the returned
        // value is dropped.
        tasks.download = [this](vci::Properties&) { record("download", true); };
        tasks.isAlreadyInstalled = [this](vci::Properties&) { return record("isAlreadyInstalled", alreadyInstalled); };
        tasks.install = [this](vci::Properties&, vci::VciUpdateManager&) { record("install", true); };
        tasks.performCleanupForReinstallation = [this](vci::Properties&, vci::VciUpdateManager&) {
            record("performCleanupForReinstallation", true);
        };
        tasks.setupVespraDriveSync = [this](vci::Properties&) { record("setupVespraDriveSync", true); };
        tasks.shouldStartOldVESPRAConnector = [this](vci::Properties&) {
            return record("shouldStartOldVESPRAConnector", startOld);
        };
        tasks.startOldVESPRAConnector = [this](vci::Properties&) { record("startOldVESPRAConnector", true); };
        return tasks;
    }

private:
    // Notes the call first, then runs the hook, then answers. The answer was copied when record()
    // was called, so a hook for shouldShowUI that sets showUI to true still gets false returned
    // for that call and true for the next one.
    template <typename T>
    T record(const std::string& name, T answer) {
        calls.push_back(name);
        auto failure = failures.find(name);
        if (failure != failures.end()) {
            failure->second();
        }
        return answer;
    }
};

// A window that records what the workflow sends it.
class FakeWindow {
public:
    bool available = true;
    std::vector<std::pair<int, std::string>> messages;
    // A count, not a flag, so that a test can tell one close from two.
    int closed = 0;
    // Runs in place of the window's message loop. Left empty, runWindow returns 0 at once, which
    // looks to the caller like a window closed straight away.
    std::function<void()> onRun;

    vci::WindowOperations table() {
        vci::WindowOperations window;
        window.canShowWindow = [this] { return available; };
        window.runWindow = [this](vci::Properties&) {
            if (onRun) {
                onRun();
            }
            return 0;
        };
        window.sendToWindow = [this](int message, const std::string& text) { messages.emplace_back(message, text); };
        window.closeWindow = [this] { ++closed; };
        return window;
    }
};

// Keeps the test process away from the real profile and gives it its own log;
// the variables are put back afterwards.
class IsolatedEnvironment {
public:
    explicit IsolatedEnvironment(const fs::path& root) : logFile(root / "installer.log") {
        fs::create_directories(root / "tmp");
        set(vci::ENV_HOME, root / "home");
        set(vci::ENV_XDG_DATA_HOME, root / "data");
        set(vci::ENV_INSTALL_ROOT, root / "install");
        set("TMPDIR", root / "tmp");
        set(vci::ENV_DEBUG_LOG, logFile);
        vci::VciLog::openLog();
    }
    ~IsolatedEnvironment() { vci::VciLog::closeLog(); }
    IsolatedEnvironment(const IsolatedEnvironment&) = delete;
    IsolatedEnvironment& operator=(const IsolatedEnvironment&) = delete;

    void set(const std::string& name, const fs::path& value) {
        const auto known = variables.find(name);
        // A known name changes the guard it already has. Calling emplace for it would keep the old
        // guard and discard the new one, which on its destruction would put the former value back.
        if (known != variables.end()) {
            known->second->set(value.string());
        } else {
            variables.emplace(name, std::make_unique<ScopedEnvironmentVariable>(name, value.string()));
        }
    }

    // The log as written so far; the stream is closed first so nothing is left
    // in its buffer.
    std::string log() {
        vci::VciLog::closeLog();
        std::string text = vci::testsupport::readText(logFile);
        vci::VciLog::openLog();
        return text;
    }

    fs::path logFile;

private:
    std::map<std::string, std::unique_ptr<ScopedEnvironmentVariable>> variables;
};

}  // namespace installertest

namespace installertest {

// Runs the workflow once with fake tasks and a fake window, catching what it
// prints on the standard streams.
class WorkflowFixture : public ::testing::Test {
protected:
    int runWorkflow(const std::vector<std::string>& commandLine, bool showWindow = false);

    std::string log() { return environment.log(); }

    TemporaryFolder temp;
    // Built from temp and therefore declared after it; on the way out the log is closed before its
    // folder is removed.
    IsolatedEnvironment environment{temp.directory()};
    FakeTasks tasks;
    FakeWindow window;
    FakeUpdateManager manager{(temp.directory() / "metadata").string()};
    std::unique_ptr<vci::Properties> properties;
    std::vector<std::string> arguments;
    // Starts at 66 so that a run which never stores its result cannot pass for a success, which is
    // 0. It is atomic because the workflow's thread and the waiting one share it.
    std::atomic<int> exitCode{66};
    std::string out;
    std::string err;
};

// How a task failure's own code becomes the exit code.
class WorkflowExitCodeTest : public WorkflowFixture {
protected:
    struct FailedInstall {
        int exitCode;
        std::string log;  // this run's lines only
    };
    // A run that installs, where the install step fails with `code`; the
    // clean-up for a reinstallation follows as after any failed installation.
    FailedInstall runInstallFailingWith(int code);
};

}  // namespace installertest
