#pragma once

#include "vci/installer/WorkflowTasks.h"

namespace vci {

// The task table the program runs with.
class DefaultWorkflowTasks {
public:
    static WorkflowTasks create();
};

}  // namespace vci
