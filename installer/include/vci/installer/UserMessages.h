#pragma once

#include <string>

#include "vci/installer/WindowOperations.h"

namespace vci {

// Notices and errors for the user: always in the log, then in the window when
// one is shown, else on the standard streams.
class UserMessages {
public:
    // Markup for the error dialog's link control; the addresses are build settings.
    static std::string connectionText();
    static std::string generalText();

    static void showInfoMessage(const std::string& text, bool showWindow, const WindowOperations& window);
    static void showErrorMessage(const std::string& text, bool showWindow, const WindowOperations& window);
};

}  // namespace vci
