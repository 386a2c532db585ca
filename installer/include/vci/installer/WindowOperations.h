#pragma once

#include <functional>
#include <string>

namespace vci {

class Properties;

// The progress window as the main thread and the workflow see it.
struct WindowOperations {
    // Messages the worker sends; the window shows the text and returns once the
    // user has dismissed it.
    static constexpr int MSG_ALREADY_INSTALLED = 2025;
    static constexpr int MSG_SHOW_ERROR = 2026;

    // Whether a window can be shown at all here (a display is reachable).
    std::function<bool()> canShowWindow;
    // Shows the window and runs its message loop until the window is gone.
    std::function<int(Properties&)> runWindow;
    std::function<void(int message, const std::string& text)> sendToWindow;
    std::function<void()> closeWindow;
};

}  // namespace vci
