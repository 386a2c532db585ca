#pragma once

#include <string>

#include "vci/CoreExport.h"

namespace vci {

// A background update runs while the user works, and must not be felt: it takes
// the processor and the disk only when nobody else wants them. The run the user
// waits for (interactive, roll-over, first installation) never calls this.
class VCICORE_EXPORT BackgroundPriority {
public:
    // Lowers the CPU and I/O priority of the whole process, every thread it has
    // and every one it starts later, and logs one line saying how, or why not.
    // A refusal is no failure: the update goes on at normal priority.
    static void lowerForBackgroundRun();

    // The platform's half: lowers the priority and returns how it did, or throws
    // std::runtime_error saying why it could not.
    static std::string lowerProcessPriority();
};

}  // namespace vci
