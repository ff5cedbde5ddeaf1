// Lumora. The toolkit starts on X11 unless the user chose a backend: the
// key poll of the main frame asks the X server for the state of Ctrl and
// Shift, which a Wayland session does not answer.
#include "CLumoraApp.h"
#include "StackReport.h"

#include <csignal>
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

void LetTheWriteFail(int) {}

// A file that would grow past the size limit the program was started under
// (ulimit -f) raises SIGXFSZ at the write, whose default ends the program
// with its unsaved work. Caught, the write fails instead (EFBIG) and the
// save or export reports it as any failed write. Caught by a handler that
// does nothing rather than ignored: a program started from here (Open
// With, Send To) gets the signal back at its default at its start.
// (SIGPIPE needs nothing either: the only sockets are the toolkit's, whose
// sends pass MSG_NOSIGNAL, so a peer that went away fails the send with
// EPIPE. The program takes no lease and asks for no signal-driven input, so
// SIGIO has no source.)
void FailWritesPastTheFileSizeLimit() {
    struct sigaction action {};
    action.sa_handler = LetTheWriteFail;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGXFSZ, &action, nullptr);
}

} // namespace

int main(int argc, char** argv) {
    FailWritesPastTheFileSizeLimit();
    lumora::StackReport::ListenIfAsked();
    setenv("GDK_BACKEND", "x11", 0);
    if (!DisplayOpens()) {
        const char* name = std::getenv("DISPLAY");
        std::fprintf(stderr, "Lumora: cannot open the display \"%s\"\n", name ? name : "");
        return 1;
    }
    return wxEntry(argc, argv);
}
