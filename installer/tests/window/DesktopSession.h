#pragma once

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "InstallerTestSupport.h"

namespace installertest {

// A child process with its output in files, waited for with a deadline.
class ChildProcess {
public:
    ChildProcess(const std::vector<std::string>& command, const std::map<std::string, std::string>& environment,
                 const fs::path& outFile, const fs::path& errFile);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The exit code, or nothing when the child still runs at the deadline.
    std::optional<int> waitForExit(int seconds);
    void terminate();

private:
    int pid = -1;
    std::optional<int> exitCode;
};

// A text as the probe prints it in the tree, its line breaks escaped.
std::string escapedForTree(const std::string& text);

// A private X display with its own session bus, so a window can be looked at
// through the accessibility bus, clicked with xdotool and photographed.
class DesktopSession {
public:
    explicit DesktopSession(const fs::path& root);
    ~DesktopSession();

    // Why no display could be started, or empty when it runs.
    const std::string& getFailure() const { return failure; }
    const std::map<std::string, std::string>& getEnvironment() const { return environment; }

    // A program started on the display with the session's environment.
    std::unique_ptr<ChildProcess> start(const std::vector<std::string>& command, const std::string& name,
                                        const std::map<std::string, std::string>& extra = {}) const;
    std::string read(const std::string& name) const;

    // The accessibility tree as the probe prints it.
    std::string tree() const;
    // Polls the tree until it contains every piece, and returns it (possibly
    // without them when the deadline passes).
    std::string waitForTree(const std::vector<std::string>& pieces, int seconds = 20) const;
    std::optional<std::pair<int, int>> pointOfText(const std::string& text) const;
    // The centre of the first object with the role and name.
    std::optional<std::pair<int, int>> centreOf(const std::string& role, const std::string& name) const;

    void click(int x, int y) const;
    void key(const std::string& title, const std::string& keyName) const;
    // The close box: asks the window with this exact title to close.
    void requestClose(const std::string& title) const;
    // x, y, width, height of the window with this exact title, as xdotool reports it.
    std::vector<int> geometry(const std::string& title) const;
    // The screen's pixels in a box, as raw values, for telling whether it changes.
    std::string pixels(int x, int y, int width, int height) const;
    // Saves the screen as <build>/test-artefacts/<name>.png and returns the path.
    fs::path screenshot(const std::string& name) const;

    std::string run(const std::vector<std::string>& command) const;
    std::string windowId(const std::string& title) const;

private:
    fs::path root;
    std::string failure;
    std::map<std::string, std::string> environment;
    std::unique_ptr<ChildProcess> server;
    std::unique_ptr<ChildProcess> bus;
};

}  // namespace installertest
