#pragma once

#include <string>
#include <vector>

namespace sampleconnector {

// Starting and stopping the sample connector of one installation.
class ConnectorProcess {
public:
    explicit ConnectorProcess(std::string installLocation);

    // Starts the installation's launcher and waits until the connector has
    // announced itself. True when it runs (also when it was running already).
    bool start(const std::vector<std::string>& arguments) const;
    // Ends the installation's running connector. True when none runs afterwards.
    bool stop() const;
    // The process id of the installation's running connector, or 0.
    int runningPid() const;

private:
    std::string location;
};

}  // namespace sampleconnector
