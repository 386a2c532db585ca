#include "vci/installer/InstallerWindow.h"

namespace vci {

// No window on this platform yet: an interactive run goes on as a silent one.
WindowOperations InstallerWindow::create() {
    WindowOperations window;
    window.canShowWindow = [] { return false; };
    window.runWindow = [](Properties&) { return 0; };
    window.sendToWindow = [](int, const std::string&) {};
    window.closeWindow = [] {};
    return window;
}

}  // namespace vci
