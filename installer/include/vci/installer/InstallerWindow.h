#pragma once

#include "vci/installer/WindowOperations.h"

namespace vci {

// The progress window of this platform.
class InstallerWindow {
public:
    static WindowOperations create();
};

}  // namespace vci
