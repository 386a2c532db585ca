#pragma once

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "vci/CoreExport.h"

namespace vci {

// Starts programs and tells whether they really started: a program that cannot be
// executed, or that ends within the short settle time after its start, does not
// count as running. On Windows a started program receives the command line
// vci::windowsCommandLine makes of the program and the arguments, in UTF-16.
class VCICORE_EXPORT ProcessLauncher {
public:
    static constexpr int SETTLE_MILLISECONDS = 200;

    struct Launch {
        bool running = false;     // the program runs after the settle time
        long processId = -1;      // valid when the program was started at all
        bool endedEarly = false;  // started, but ended within the settle time
        int earlyExitCode = -1;   // its exit code then (128 + signal when killed)
    };

    // A handle the started program inherits, with its number in an environment
    // variable; every other handle stays with this process.
    struct InheritedHandle {
        long long handle = -1;
        std::string variable;
    };

    static Launch start(const std::string& program, const std::vector<std::string>& arguments);
    // Environment variables the started program finds set on top of this
    // process's own.
    using Variables = std::map<std::string, std::string>;

    static Launch start(const std::string& program, const std::vector<std::string>& arguments,
                        const InheritedHandle& inherited, const Variables& variables = {});
    // Starts a program that outlives this process and is not waited for: in the
    // given folder, without this process's standard streams, inheriting no handle
    // but `inherited` (on Linux it arrives as descriptor 3). Returns at once with
    // the process id, or -1 when the program could not be started.
    static long startDetached(const std::string& program, const std::vector<std::string>& arguments,
                              const std::string& workingDirectory, const InheritedHandle& inherited);
    // Waits for a started program and returns its exit code (128 + signal when killed).
    static int waitForExit(long processId);
    // Waits at most `limit` for any process, started by this one or not, to end:
    // true once it has ended or when there is none of that id.
    static bool waitForEnd(long processId, std::chrono::milliseconds limit);
    static long currentProcessId();
    // Reads a variable meant for this process only and clears it, so that the
    // programs it starts do not see it; "" when unset. For start-up, before any
    // other thread exists.
    static std::string takeVariable(const std::string& name);
};

}  // namespace vci
