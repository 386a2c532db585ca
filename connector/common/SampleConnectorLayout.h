#pragma once

#include <string>

#include "vci/PlatformProfile.h"

// Where the sample connector and its working hook provider meet inside one
// installation: the provider starts the launcher, the launcher runs the
// connector program for as long as it lives (where it can, by becoming it), and
// the connector announces itself in the run folder.
namespace sampleconnector {

// The connector program's file name, beside the launcher.
inline const std::string CONNECTOR_PROGRAM = std::string("vespraconnector") + vci::platform::EXECUTABLE_SUFFIX;
inline constexpr char RUN_FOLDER[] = "run";
// Holds the connector's process id; written last, so its presence means the
// arguments file is complete.
inline constexpr char PID_FILE[] = "connector.pid";
// The connector's arguments, one a line.
inline constexpr char ARGS_FILE[] = "connector.args";

// Where processes cannot be signalled, a running connector waits on an event of
// this name followed by its process id; setting it asks the connector to stop.
inline constexpr char STOP_EVENT_PREFIX[] = "Local\\vespraconnector-stop-";

// Beside bin/ of the installation that holds the working provider: one line
// per hook call, fields separated by tabs.
inline constexpr char TRACE_FILE[] = "hooks-trace.log";
// Lines "operation=code" that make the working provider return that code.
inline constexpr char RESULTS_FILE[] = "hooks-results.properties";
// Names a results file that steers every installation's provider, taking
// precedence over the installation's own.
inline constexpr char RESULTS_FILE_VARIABLE[] = "VCI_SAMPLE_HOOK_RESULTS";

}  // namespace sampleconnector
