#pragma once

namespace vci {

class Properties;

// The connector's part of its removal: stop it, then let it clean up after
// itself. Deleting the files is the purge helper's job.
class Uninstaller {
public:
    static constexpr const char* STOP_RESULT_LINE = "The result code from stopping the connector is: ";

    // Throws ConnectorStopFailed when the stop hook fails; hook loading and the
    // hooks themselves may throw any standard exception.
    static void runHookSteps(const Properties& properties);
};

}  // namespace vci
