#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace vci {

// How the worker reaches the window: a message waits a little for a window that
// is still being created, a close request does not.
class WindowMessenger {
public:
    static constexpr int LOOKS = 5;
    static constexpr std::chrono::milliseconds LOOK_INTERVAL{500};

    // One look: handles the message on the window's thread and returns true
    // once the window has dealt with it, or returns false at once when there is
    // no window.
    using Look = std::function<bool()>;
    using Sleep = std::function<void(std::chrono::milliseconds)>;

    // Sleeps before every look and stops at the first look that finds the
    // window; a message that found none is logged as not shown.
    static bool send(const Look& look, const std::string& text, const Sleep& sleep);
    static bool send(const Look& look, const std::string& text);
};

}  // namespace vci
