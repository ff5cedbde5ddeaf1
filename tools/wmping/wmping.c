/* Pings a window as a window manager does (_NET_WM_PING) over and over for a
 * while, and reports the longest wait for an answer. The toolkit answers on
 * its user-interface thread, so a long wait is a stalled program. Without a
 * window manager it takes the root's redirect and lets the windows mapped or
 * moved meanwhile through as they ask; beside one (which holds the redirect)
 * it only listens to the root, where the answer is sent to both.
 * Usage: wmping WINDOW-ID SECONDS [SLOW-MS]
 * Prints: "pings N answered M longest-ms L". Exit 1 when no ping came back.
 * With SLOW-MS, every ping answered later than that is listed before, as
 * "slow SENT-MS WAIT-MS", and a ping never answered as "unanswered SENT-MS"
 * (SENT-MS on the system's monotonic clock, which a caller can compare with
 * its own), so that a caller can tell when the program stalled. */
#include "../common/ToolArguments.h"

#include <X11/Xlib.h>

#include <stdio.h>
#include <stdlib.h>
#include <sys/select.h>
#include <time.h>

static double NowMs(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

/* Holding the redirect, this program stands between the windows and the
 * server: the requests of windows that open, move or resize meanwhile (a
 * dialog, a menu's window) are carried out as asked, as a window manager
 * without decorations would, so the program under test behaves as usual. */
static void PassOn(Display* display, XEvent* in) {
    if (in->type == MapRequest) {
        XMapWindow(display, in->xmaprequest.window);
    } else if (in->type == ConfigureRequest) {
        const XConfigureRequestEvent* r = &in->xconfigurerequest;
        XWindowChanges changes;
        changes.x = r->x;
        changes.y = r->y;
        changes.width = r->width;
        changes.height = r->height;
        changes.border_width = r->border_width;
        changes.sibling = r->above;
        changes.stack_mode = r->detail;
        XConfigureWindow(display, r->window, (unsigned)r->value_mask, &changes);
    } else if (in->type == CirculateRequest) {
        if (in->xcirculaterequest.place == PlaceOnTop)
            XRaiseWindow(display, in->xcirculaterequest.window);
        else
            XLowerWindow(display, in->xcirculaterequest.window);
    }
    XFlush(display);
}

/* Whether a request failed for want of access (the redirect is taken). */
static int refused = 0;
static int NoteRefusal(Display* display, XErrorEvent* error) {
    (void)display;
    if (error->error_code == BadAccess) refused = 1;
    return 0;
}

static void Usage(FILE* to) { fprintf(to, "usage: wmping WINDOW-ID SECONDS [SLOW-MS]\n"); }

int main(int argc, char** argv) {
    if (ToolAsksForHelp(argc, argv)) {
        Usage(stdout);
        return 0;
    }
    if ((argc != 3 && argc != 4) || ToolIsOption(argv[1]) || ToolIsOption(argv[2]) ||
        (argc == 4 && ToolIsOption(argv[3]))) {
        Usage(stderr);
        return 2;
    }
    Display* display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "wmping: cannot open the display\n");
        return 2;
    }
    const Window window = (Window)strtoul(argv[1], NULL, 0);
    const double seconds = atof(argv[2]);
    const double slow = argc == 4 ? atof(argv[3]) : -1;
    const Window root = DefaultRootWindow(display);
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom ping = XInternAtom(display, "_NET_WM_PING", False);
    /* The answer comes to the root window, as a redirected client message. */
    XErrorHandler previous = XSetErrorHandler(NoteRefusal);
    XSelectInput(display, root, SubstructureRedirectMask | SubstructureNotifyMask);
    XSync(display, False);
    if (refused) {
        XSelectInput(display, root, SubstructureNotifyMask);
        XSync(display, False);
    }
    XSetErrorHandler(previous);

    const int fd = ConnectionNumber(display);
    const double end = NowMs() + seconds * 1000.0;
    double longest = 0;
    long sent = 0, answered = 0;
    while (NowMs() < end) {
        const long stamp = ++sent;
        XEvent event = {0};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = protocols;
        event.xclient.format = 32;
        event.xclient.data.l[0] = (long)ping;
        event.xclient.data.l[1] = stamp;
        event.xclient.data.l[2] = (long)window;
        const double start = NowMs();
        XSendEvent(display, window, False, NoEventMask, &event);
        XFlush(display);
        int back = 0;
        /* Waits for this ping's answer, at most until the run's end + 5 s. */
        while (!back && NowMs() < end + 5000.0) {
            while (XPending(display)) {
                XEvent in;
                XNextEvent(display, &in);
                /* The redirection holds back every window the program maps
                 * or moves meanwhile (a dialog opening); let them through as
                 * asked, as a window manager would. */
                if (in.type == MapRequest) {
                    XMapWindow(display, in.xmaprequest.window);
                    continue;
                }
                if (in.type == ConfigureRequest) {
                    XWindowChanges changes;
                    changes.x = in.xconfigurerequest.x;
                    changes.y = in.xconfigurerequest.y;
                    changes.width = in.xconfigurerequest.width;
                    changes.height = in.xconfigurerequest.height;
                    changes.border_width = in.xconfigurerequest.border_width;
                    changes.sibling = in.xconfigurerequest.above;
                    changes.stack_mode = in.xconfigurerequest.detail;
                    XConfigureWindow(display, in.xconfigurerequest.window,
                                     (unsigned int)in.xconfigurerequest.value_mask, &changes);
                    continue;
                }
                if (in.type == ClientMessage && in.xclient.message_type == protocols &&
                    (Atom)in.xclient.data.l[0] == ping && in.xclient.data.l[1] == stamp)
                    back = 1;
                else
                    PassOn(display, &in);
            }
            if (back) break;
            fd_set set;
            FD_ZERO(&set);
            FD_SET(fd, &set);
            struct timeval wait = {0, 20000};
            select(fd + 1, &set, NULL, NULL, &wait);
        }
        if (!back) {
            if (slow >= 0) printf("unanswered %.0f\n", start);
            break;
        }
        ++answered;
        const double took = NowMs() - start;
        if (slow >= 0 && took > slow) printf("slow %.0f %.0f\n", start, took);
        if (took > longest) longest = took;
        struct timespec pause = {0, 50 * 1000000L};
        nanosleep(&pause, NULL);
    }
    /* Gives the redirect back, then carries out what was asked before that:
     * a window whose request is left here would never appear. */
    XSelectInput(display, root, NoEventMask);
    XSync(display, False);
    while (XPending(display)) {
        XEvent in;
        XNextEvent(display, &in);
        PassOn(display, &in);
    }
    XSync(display, False);
    printf("pings %ld answered %ld longest-ms %.0f\n", sent, answered, longest);
    XCloseDisplay(display);
    return answered > 0 ? 0 : 1;
}
