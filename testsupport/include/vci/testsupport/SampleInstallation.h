#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace vci::testsupport {

// The built sample connector laid out as an installation at a given location:
// either a fresh copy, or one an installer made. Whatever connector still runs
// from a copy is ended with the object, so no test leaves a process behind.
class SampleInstallation {
public:
    // Copies the built sample connector to the location.
    explicit SampleInstallation(std::string location);
    // Looks at an installation already at the location; leaves its connector be.
    static SampleInstallation existing(std::string location);
    ~SampleInstallation();
    SampleInstallation(const SampleInstallation&) = delete;
    SampleInstallation& operator=(const SampleInstallation&) = delete;

    const std::string& location() const { return root; }
    std::string launcherPath() const;
    std::string bundleFolder() const;

    // Makes the working provider return `code` from `operation`.
    void steer(const std::string& operation, int code) const;
    // The working provider's calls so far, each split into its fields.
    std::vector<std::vector<std::string>> trace() const;

    // The process id of this installation's running connector, or 0.
    int runningConnectorPid() const;
    // Waits for a connector to announce itself; 0 when none does in time.
    int waitForConnector(std::chrono::milliseconds deadline = std::chrono::seconds(10)) const;
    // The arguments the connector recorded at its start.
    std::vector<std::string> recordedArguments() const;

private:
    SampleInstallation(std::string location, bool owned);

    std::string root;
    bool ownsConnector = true;
};

}  // namespace vci::testsupport
