/* Asks a window to close as a window manager does: a WM_DELETE_WINDOW
 * client message. Usage: wmdelete WINDOW-ID (decimal or 0x hex). */
#include "../common/ToolArguments.h"

#include <X11/Xlib.h>

#include <stdio.h>
#include <stdlib.h>

static void Usage(FILE* to) { fprintf(to, "usage: wmdelete WINDOW-ID\n"); }

int main(int argc, char** argv) {
    if (ToolAsksForHelp(argc, argv)) {
        Usage(stdout);
        return 0;
    }
    if (argc != 2 || ToolIsOption(argv[1])) {
        Usage(stderr);
        return 2;
    }
    Display* display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "wmdelete: cannot open the display\n");
        return 1;
    }
    /* Base 0 lets strtoul take 26 and 0x1a as the same id; a leading 0 alone means octal, and text
       without digits gives window 0. */
    const Window window = (Window)strtoul(argv[1], NULL, 0);
    XEvent event = {0};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long)XInternAtom(display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    const Status sent = XSendEvent(display, window, False, NoEventMask, &event);
    /* Waits until the server has handled the request, so a bad window id raises its X error here,
       where Xlib's default handler ends the program; sent itself only tells that the event could
       be encoded. */
    XSync(display, False);
    XCloseDisplay(display);
    return sent ? 0 : 1;
}
