/*
 * Shows the progress window with GTK and lets a worker thread send messages to it or close it.
 * runWindow builds the window and stays in gtk_main until the window is destroyed, while deliver
 * and closeWindow queue calls for that loop and block until they are done. Both sides meet in one
 * WindowHost, whose mutex and condition variable cover the window state and the completion of
 * queued calls. canShowWindow has to come first, since it initialises GTK.
 */
#include "vci/installer/InstallerWindow.h"

#include <gtk/gtk.h>

#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>

#include "GtkDialogs.h"
#include "vci/Properties.h"
#include "vci/constants/EnvironmentVariables.h"
#include "vci/installer/WindowLayout.h"
#include "vci/installer/WindowMessenger.h"

namespace vci {

namespace {

constexpr guint PULSE_INTERVAL_MS = 100;

// Moves forward only, and may go from NOT_YET_SHOWN straight to GONE when the run ends early. GONE
// is final.
enum class WindowState { NOT_YET_SHOWN, SHOWN, GONE };

// Shared between the main thread, which owns every GTK object, and the worker,
// which only queues calls to the main thread and waits for them.
struct WindowHost {
    std::mutex mutex;
    // Signalled when a queued call is done and when the state becomes GONE; waiters check for
    // both.
    std::condition_variable changed;
    WindowState state = WindowState::NOT_YET_SHOWN;
    // Main thread only.
    GtkWidget* window = nullptr;
    // Zero means no timer is running.
    guint pulseSource = 0;
};

// Never destroyed: a worker may still wait on it while the process ends.
WindowHost& host() {
    static WindowHost* const instance = new WindowHost;
    return *instance;
}

// Shared by the waiting worker and the queued source, since either may finish with it first. The
// host's mutex guards done.
struct PendingCall {
    std::function<void(GtkWindow*)> body;
    bool done = false;
};

// Runs on the main thread. The body is called without the mutex: it may destroy the window, and
// onDestroy takes the same mutex, so holding it here would deadlock. A call that arrives after the
// window has gone skips its body but is still marked done.
gboolean dispatchCall(gpointer data) {
    const std::shared_ptr<PendingCall> call = *static_cast<std::shared_ptr<PendingCall>*>(data);
    if (host().window != nullptr) {
        call->body(GTK_WINDOW(host().window));
    }
    {
        std::lock_guard<std::mutex> lock(host().mutex);
        call->done = true;
    }
    host().changed.notify_all();
    return G_SOURCE_REMOVE;
}

// GLib calls this when the source is destroyed, whether or not the call ever ran, so the heap-held
// pointer is freed either way.
void releaseCall(gpointer data) { delete static_cast<std::shared_ptr<PendingCall>*>(data); }

// Queues the body on the main thread and waits until it has run, or until the
// window is gone (the queued call may then never run).
void runOnMainThread(std::unique_lock<std::mutex>& lock, std::function<void(GtkWindow*)> body) {
    auto call = std::make_shared<PendingCall>();
    call->body = std::move(body);
    GSource* source = g_idle_source_new();
    // Idle sources start at a lower priority; this puts the call level with ordinary events and
    // timers.
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(source, dispatchCall, new std::shared_ptr<PendingCall>(call), releaseCall);
    g_source_attach(source, nullptr);
    g_source_unref(source);
    host().changed.wait(lock, [&call] { return call->done || host().state == WindowState::GONE; });
}

// One look for the window: handles the message there when it is shown.
bool deliver(int message, const std::string& text) {
    std::unique_lock<std::mutex> lock(host().mutex);
    if (host().state != WindowState::SHOWN) {
        return false;
    }
    // The text is captured by value because the wait can end with the window while the body is
    // still queued or running.
    runOnMainThread(lock, [message, text](GtkWindow* window) {
        if (message == WindowOperations::MSG_ALREADY_INSTALLED) {
            GtkDialogs::showNotice(window, text);
        } else if (message == WindowOperations::MSG_SHOW_ERROR) {
            GtkDialogs::showError(window, text);
        }
    });
    return true;
}

void closeWindow() {
    std::unique_lock<std::mutex> lock(host().mutex);
    if (host().state == WindowState::NOT_YET_SHOWN) {
        // The run is over before its window came up: it never needs to appear.
        host().state = WindowState::GONE;
        return;
    }
    // Destroying the window runs onDestroy, which sets GONE and wakes this wait. If the window is
    // already gone, nothing is left to do.
    if (host().state == WindowState::SHOWN) {
        runOnMainThread(lock, [](GtkWindow* window) { gtk_widget_destroy(GTK_WIDGET(window)); });
    }
}

// The timer goes first, because its callback holds a pointer to the progress bar. Clearing the
// window pointer makes calls still queued skip their bodies, and GONE releases any worker waiting
// on one.
void onDestroy(GtkWidget*, gpointer) {
    if (host().pulseSource != 0) {
        g_source_remove(host().pulseSource);
        host().pulseSource = 0;
    }
    host().window = nullptr;
    {
        std::lock_guard<std::mutex> lock(host().mutex);
        host().state = WindowState::GONE;
    }
    host().changed.notify_all();
    gtk_main_quit();
}

gboolean pulse(gpointer bar) {
    gtk_progress_bar_pulse(GTK_PROGRESS_BAR(bar));
    return G_SOURCE_CONTINUE;
}

// Worked out once and remembered. An empty variable counts as unset, and without a display GTK is
// not initialised at all.
bool canShowWindow() {
    static const bool available = [] {
        const char* x11 = std::getenv(ENV_DISPLAY);
        const char* wayland = std::getenv(ENV_WAYLAND_DISPLAY);
        const bool hasDisplay = (x11 != nullptr && *x11 != '\0') || (wayland != nullptr && *wayland != '\0');
        return hasDisplay && gtk_init_check(nullptr, nullptr) == TRUE;
    }();
    return available;
}

GdkRectangle primaryScreen() {
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    // Some displays, Wayland ones among them, name no primary monitor; the first one serves then.
    // With no monitor the area stays all zero.
    if (monitor == nullptr) {
        monitor = gdk_display_get_monitor(display, 0);
    }
    GdkRectangle area{0, 0, 0, 0};
    if (monitor != nullptr) {
        gdk_monitor_get_geometry(monitor, &area);
    }
    return area;
}

GtkWidget* createWindow(const std::string& displayName) {
    const double dpi = gdk_screen_get_resolution(gdk_screen_get_default());
    const WindowLayout layout(WindowLayout::scaleForDpi(static_cast<int>(std::lround(dpi))));

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), WindowLayout::titleFor(displayName).c_str());
    gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
    gtk_window_set_type_hint(GTK_WINDOW(window), GDK_WINDOW_TYPE_HINT_DIALOG);

    GtkWidget* area = gtk_fixed_new();
    gtk_widget_set_size_request(area, layout.getWidth(), layout.getHeight());

    const WindowLayout::Box barBox = layout.getProgressBar();
    GtkWidget* bar = gtk_progress_bar_new();
    gtk_widget_set_size_request(bar, barBox.width, barBox.height);
    gtk_fixed_put(GTK_FIXED(area), bar, barBox.x, barBox.y);

    const WindowLayout::Box labelBox = layout.getLabel();
    GtkWidget* label = gtk_label_new(WindowLayout::labelFor(displayName).c_str());
    gtk_widget_set_size_request(label, labelBox.width, labelBox.height);
    gtk_label_set_justify(GTK_LABEL(label), GTK_JUSTIFY_CENTER);
    gtk_label_set_xalign(GTK_LABEL(label), 0.5F);
    gtk_label_set_yalign(GTK_LABEL(label), 0.0F);
    PangoAttrList* attributes = pango_attr_list_new();
    // Pango counts in 1/1024 units, so a height of 12 pixels is passed as 12288. The size is
    // absolute because the layout is already scaled for the DPI.
    pango_attr_list_insert(attributes, pango_attr_size_new_absolute(layout.getFontPixelHeight() * PANGO_SCALE));
    gtk_label_set_attributes(GTK_LABEL(label), attributes);
    pango_attr_list_unref(attributes);
    gtk_fixed_put(GTK_FIXED(area), label, labelBox.x, labelBox.y);

    gtk_container_add(GTK_CONTAINER(window), area);
    const GdkRectangle screen = primaryScreen();
    // The layout's offsets are relative to one monitor: on a monitor starting at x 1920, an offset
    // of 700 gives 2620.
    gtk_window_move(GTK_WINDOW(window), screen.x + layout.getLeftOn(screen.width),
                    screen.y + layout.getTopOn(screen.height));
    // Already running before the window is shown, so whoever discards the window must remove it.
    host().pulseSource = g_timeout_add(PULSE_INTERVAL_MS, pulse, bar);
    return window;
}

int runWindow(Properties& properties) {
    GtkWidget* window = createWindow(properties.getConnectorDisplayName());
    {
        std::lock_guard<std::mutex> lock(host().mutex);
        // Check and change happen under one lock, so closeWindow either finds SHOWN and queues a
        // destroy, or has already set GONE and the window stays hidden.
        if (host().state == WindowState::NOT_YET_SHOWN) {
            host().state = WindowState::SHOWN;
            host().window = window;
        }
    }
    // The worker finished first. onDestroy is not connected yet, so the timer is removed by hand,
    // and gtk_main is never entered.
    if (host().window == nullptr) {
        g_source_remove(host().pulseSource);
        host().pulseSource = 0;
        gtk_widget_destroy(window);
        return 0;
    }
    g_signal_connect(window, "destroy", G_CALLBACK(onDestroy), nullptr);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}

}  // namespace

}  // namespace vci

// C linkage keeps the name unmangled, so it can be looked up as the string in MODULE_ENTRY.
extern "C" __attribute__((visibility("default"))) void vciInstallerWindowOperations(vci::WindowOperations* window) {
    window->canShowWindow = vci::canShowWindow;
    window->runWindow = vci::runWindow;
    window->sendToWindow = [](int message, const std::string& text) {
        vci::WindowMessenger::send([message, &text] { return vci::deliver(message, text); }, text);
    };
    window->closeWindow = vci::closeWindow;
}

// The entry's type and name as the installer looks for them.
static_assert(std::is_same<decltype(&vciInstallerWindowOperations), vci::InstallerWindow::ModuleEntry>::value,
              "the window module's entry has the type the installer calls");
