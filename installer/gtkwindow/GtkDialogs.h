#pragma once

#include <gtk/gtk.h>

#include <string>

namespace vci {

// The two modal dialogs the worker can ask the progress window for; both return
// once the user has dismissed them, or once their parent is gone.
class GtkDialogs {
public:
    static constexpr const char* ERROR_ICON = "dialog-error";
    static constexpr const char* ERROR_ICON_FALLBACK = "dialog-error-symbolic";

    static void showNotice(GtkWindow* parent, const std::string& text);
    // The text carries anchors; a click on one (or Enter on it) opens its
    // address with the desktop's handler. Only OK ends the dialog.
    static void showError(GtkWindow* parent, const std::string& linkText);
};

}  // namespace vci
