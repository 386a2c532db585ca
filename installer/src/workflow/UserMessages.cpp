/*
 * Writes each user message to the log, then either to the window or to a console stream. The two
 * show methods differ only in message number and stream: notices go to stdout, errors to stderr.
 */
#include "vci/installer/UserMessages.h"

#include <cstdio>

#include "vci/VciLog.h"

namespace vci {

namespace {

// The link markup is part of the text, so the log and the console receive it unchanged too.
constexpr const char* CONNECTION_TEXT =
    "The application could not connect to Quillfern.\n"
    "For more information on resolving this issue, see <a href=\"" VCI_CONNECTION_HELP_URL
    "\">this Support Article</a>";
constexpr const char* GENERAL_TEXT =
    "An unexpected error has occurred.\n"
    "To resolve this issue, contact <a href=\"" VCI_SUPPORT_CONTACT_URL "\">Technical Support</a>.";

void show(const std::string& text, bool showWindow, const WindowOperations& window, int message, std::FILE* stream) {
    VciLog::writeToLog(text);
    if (showWindow) {
        window.sendToWindow(message, text);
    } else {
        std::fprintf(stream, "%s\n", text.c_str());
        // Flushed at once, because a redirected stream may hold the line back in its buffer.
        std::fflush(stream);
    }
}

}  // namespace

std::string UserMessages::connectionText() { return CONNECTION_TEXT; }

std::string UserMessages::generalText() { return GENERAL_TEXT; }

void UserMessages::showInfoMessage(const std::string& text, bool showWindow, const WindowOperations& window) {
    show(text, showWindow, window, WindowOperations::MSG_ALREADY_INSTALLED, stdout);
}

void UserMessages::showErrorMessage(const std::string& text, bool showWindow, const WindowOperations& window) {
    show(text, showWindow, window, WindowOperations::MSG_SHOW_ERROR, stderr);
}

}  // namespace vci
