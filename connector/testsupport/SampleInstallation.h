#pragma once

#include <string>
#include <vector>

namespace sampleconnector {

// A copy of the built sample connector laid out as an installation at a given
// location. Whatever connector still runs from it is ended with the object, so
// no test leaves a process behind.
class SampleInstallation {
public:
    explicit SampleInstallation(std::string location);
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
    // Waits up to ten seconds for a connector to announce itself.
    int waitForConnector() const;
    // The arguments the connector recorded at its start.
    std::vector<std::string> recordedArguments() const;
    // A live process's arguments after its program name, read from /proc.
    static std::vector<std::string> processArguments(int pid);
    // Whether the process has ended (reaping it when it is our child).
    static bool hasEnded(int pid);

private:
    std::string root;
};

}  // namespace sampleconnector
