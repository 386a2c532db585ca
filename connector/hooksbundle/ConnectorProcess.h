#pragma once

#include <filesystem>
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

// The process calls that differ between the systems.
namespace processes {

// Starts the program so that it outlives whoever started it: apart from the
// starter's terminal or console, inheriting none of its files. Its process id,
// or 0 when it could not be started.
int startDetached(const std::filesystem::path& program, const std::vector<std::string>& arguments);
// Whether the process has ended (an ended child is reaped).
bool hasEnded(int pid);
// Whether the live process runs that very program file.
bool runsProgram(int pid, const std::filesystem::path& program);
// Asks a connector to end on its own.
void requestStop(int pid);
// Ends the process at once.
void forceEnd(int pid);

}  // namespace processes

}  // namespace sampleconnector
