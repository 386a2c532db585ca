#include "vci/installer/Workflow.h"

namespace vci {

// A Windows process keeps all 32 bits of its exit code: a hook's 256 reaches
// the caller as 256, not as a success.
int Workflow::exitCodeFor(int failureCode) {
    return failureCode;
}

}  // namespace vci
