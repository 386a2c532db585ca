/*
 * Builds the notice and error dialogs and runs each in a nested loop until it is answered. Both go
 * through runUntilAnswered, which also copes with the parent destroying the dialog meanwhile. They
 * differ in whether a close request counts as an answer: it does for the notice, not for the
 * error.
 */
#include "GtkDialogs.h"

#include "vci/VciLog.h"
#include "vci/constants/LogTexts.h"
#include "vci/installer/LinkMarkup.h"
#include "vci/installer/WindowLayout.h"

namespace vci {

namespace {

// Positive, because GTK's predefined responses, such as the one for a close request, are negative.
constexpr int OK_RESPONSE = 1;
constexpr int SPACING = 12;
constexpr int TEXT_WIDTH_CHARS = 48;

// Returning TRUE even after a failure tells GTK the click is handled; otherwise its default
// handler would try the address again.
gboolean openLink(GtkLabel* label, const gchar* address, gpointer) {
    GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(label));
    GError* error = nullptr;
    if (!gtk_show_uri_on_window(GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr, address,
                                GDK_CURRENT_TIME, &error)) {
        VciLog::writeToLog(std::string(LINK_NOT_OPENED_LINE) + address + ": " +
                           (error != nullptr ? error->message : ""));
        g_clear_error(&error);
    }
    return TRUE;
}

GtkWidget* errorIcon() {
    // With length -1 the list is read up to the null entry; the theme tries the names in order.
    const char* names[] = {GtkDialogs::ERROR_ICON, GtkDialogs::ERROR_ICON_FALLBACK, nullptr};
    GIcon* icon = g_themed_icon_new_from_names(const_cast<char**>(names), -1);
    GtkWidget* image = gtk_image_new_from_gicon(icon, GTK_ICON_SIZE_DIALOG);
    g_object_unref(icon);
    gtk_widget_set_valign(image, GTK_ALIGN_START);
    return image;
}

// Runs a dialog until it answers with something other than a close request
// (Escape or the close box), then destroys it unless its parent already has.
void runUntilAnswered(GtkDialog* dialog, bool closeRequestsEnd) {
    // The weak pointer sets alive to null once the dialog object is gone, for instance destroyed
    // along with its parent. That is how the code below knows not to touch it again.
    GtkWidget* alive = GTK_WIDGET(dialog);
    g_object_add_weak_pointer(G_OBJECT(alive), reinterpret_cast<gpointer*>(&alive));
    while (alive != nullptr) {
        // gtk_dialog_run does not let a close request destroy the dialog, so the same one can be
        // run again.
        const int response = gtk_dialog_run(dialog);
        if (response != GTK_RESPONSE_DELETE_EVENT || closeRequestsEnd) {
            break;
        }
    }
    if (alive != nullptr) {
        // The registration refers to a local variable, so it must be removed before this function
        // returns.
        g_object_remove_weak_pointer(G_OBJECT(alive), reinterpret_cast<gpointer*>(&alive));
        gtk_widget_destroy(alive);
    }
}

}  // namespace

void GtkDialogs::showNotice(GtkWindow* parent, const std::string& text) {
    // The text goes in as an argument to "%s", so percent signs in it are not read as formats.
    GtkWidget* box = gtk_message_dialog_new(parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                            GTK_MESSAGE_INFO, GTK_BUTTONS_OK, "%s", text.c_str());
    gtk_window_set_title(GTK_WINDOW(box), WindowLayout::ALREADY_INSTALLED_CAPTION);
    runUntilAnswered(GTK_DIALOG(box), true);
}

void GtkDialogs::showError(GtkWindow* parent, const std::string& linkText) {
    GtkWidget* dialog = gtk_dialog_new_with_buttons(
        WindowLayout::ERROR_CAPTION, parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        WindowLayout::OK_BUTTON, OK_RESPONSE, nullptr);
    gtk_window_set_resizable(GTK_WINDOW(dialog), FALSE);

    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, SPACING);
    gtk_container_set_border_width(GTK_CONTAINER(row), SPACING);
    GtkWidget* label = gtk_label_new(nullptr);
    gtk_label_set_markup(GTK_LABEL(label), LinkMarkup(linkText).toEscapedMarkup().c_str());
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    // Wrapping alone sets no width; this cap keeps a long message from stretching the dialog.
    gtk_label_set_max_width_chars(GTK_LABEL(label), TEXT_WIDTH_CHARS);
    gtk_label_set_xalign(GTK_LABEL(label), 0.0F);
    g_signal_connect(label, "activate-link", G_CALLBACK(openLink), nullptr);
    gtk_box_pack_start(GTK_BOX(row), errorIcon(), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(row), label, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), row, TRUE, TRUE, 0);

    gtk_dialog_set_default_response(GTK_DIALOG(dialog), OK_RESPONSE);
    gtk_widget_show_all(dialog);
    // OK has the focus, as a default button does, so Enter answers the dialog.
    gtk_widget_grab_focus(gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), OK_RESPONSE));
    // False makes Escape and the close box run the dialog again.
    runUntilAnswered(GTK_DIALOG(dialog), false);
}

}  // namespace vci
