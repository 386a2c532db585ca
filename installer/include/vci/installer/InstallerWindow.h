#pragma once

#include "vci/installer/WindowOperations.h"

namespace vci {

// The progress window of this platform.
class InstallerWindow {
public:
    // On Linux the window and its toolkit live in a module of their own, loaded
    // from beside the program only when a window may be shown: the toolkit costs a
    // silent run a third of its memory for nothing. The module fills in the
    // operations through its one exported function.
    static constexpr const char* MODULE_FILE = "libvciinstallerwindow.so";
    static constexpr const char* MODULE_ENTRY = "vciInstallerWindowOperations";
    using ModuleEntry = void (*)(WindowOperations*);

    static WindowOperations create();
};

}  // namespace vci
