// Lumora. The toolkit starts on X11 unless the user chose a backend: the
// key poll of the main frame asks the X server for the state of Ctrl and
// Shift, which a Wayland session does not answer.
#include "CLumoraApp.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Last: its macros (Status, None) clash with ordinary names.
#include <X11/Xlib.h>

wxIMPLEMENT_APP_NO_MAIN(CLumoraApp);

namespace {

// On X11 the display is tried before the toolkit starts, so that a start
// without one ends at once with a line that names it (and no window
// toolkit's message of its own).
bool DisplayOpens() {
    const char* backend = std::getenv("GDK_BACKEND");
    if (!backend || std::strcmp(backend, "x11") != 0) return true;
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    XCloseDisplay(display);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    setenv("GDK_BACKEND", "x11", 0);
    if (!DisplayOpens()) {
        const char* name = std::getenv("DISPLAY");
        std::fprintf(stderr, "Lumora: cannot open the display \"%s\"\n", name ? name : "");
        return 1;
    }
    return wxEntry(argc, argv);
}
