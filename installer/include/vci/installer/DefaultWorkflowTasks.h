#pragma once

#include "vci/installer/WorkflowTasks.h"

namespace vci {

// The task table the program runs with.
class DefaultWorkflowTasks {
public:
    static constexpr const char* MISSING_TASK_MESSAGE = "This installer was built without the task ";

    static WorkflowTasks create();
};

}  // namespace vci
