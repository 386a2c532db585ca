#pragma once

#include "vci/VciConstants.h"

namespace vci {

// How a run of the installer ended, as its caller sees it.
struct ExitCodes {
    // The initial value; it stays when the run handed over without waiting, or
    // when the window was closed before the workflow finished.
    static constexpr int HANDED_OVER = 66;
    static constexpr int SUCCESS = 0;
    static constexpr int NETWORK_FAILURE = 77;
    static constexpr int NEW_INSTALLER_NOT_STARTED = 88;
    static constexpr int GENERAL_FAILURE = 99;
    // The connector refused to start and nothing was installed before: there is
    // nothing to clean up for a reinstallation.
    static constexpr int FIRST_INSTALL_NOT_STARTED = 3;
    // Another installer kept working in the same installation root for longer
    // than this run would wait.
    static constexpr int INSTALLATION_IN_PROGRESS = INSTALLATION_IN_PROGRESS_EXIT_CODE;
};

}  // namespace vci
