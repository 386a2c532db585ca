#include <gtk/gtk.h>

#include "WindowHarness.h"

void windowharness::callWhenWindowIsUp(void (*up)()) {
    // The toolkit runs idle callbacks only once its main loop runs, which is
    // after the window is shown.
    g_idle_add(
        [](gpointer callback) {
            reinterpret_cast<void (*)()>(callback)();
            return gboolean(G_SOURCE_REMOVE);
        },
        reinterpret_cast<gpointer>(up));
}

int main(int argc, char** argv) { return windowharness::run(std::vector<std::string>(argv + 1, argv + argc)); }
