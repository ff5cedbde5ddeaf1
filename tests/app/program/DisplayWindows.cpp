#include "DisplayWindows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

struct DisplayWindows::Connection {
    Display* display = nullptr;
    Atom utf8 = 0, netName = 0;

    // The window's name as the window manager shows it: the UTF-8 name
    // where there is one, else the older one.
    std::string Name(Window window) const {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        std::string name;
        if (XGetWindowProperty(display, window, netName, 0, 1024, False, utf8, &type, &format, &items, &after, &data) ==
                Success &&
            data) {
            if (type == utf8 && format == 8) name.assign(reinterpret_cast<const char*>(data), items);
            XFree(data);
        }
        if (!name.empty()) return name;
        char* old = nullptr;
        if (XFetchName(display, window, &old) && old) {
            name = old;
            XFree(old);
        }
        return name;
    }

    // Depth first, each window before its children, as xdotool's search
    // goes. A window that is not viewable has no viewable descendant, so its
    // subtree is left unvisited: most of a toolkit's windows are hidden ones,
    // and each visit costs round trips to the server. The visitor returns
    // whether to stop.
    template <class Visitor> bool Walk(Window window, const Visitor& visit) const {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, window, &attributes)) return false;
        if (attributes.map_state != IsViewable && window != DefaultRootWindow(display)) return false;
        if (window != DefaultRootWindow(display) && visit(window)) return true;
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, window, &root, &parent, &children, &count)) return false;
        bool done = false;
        for (unsigned i = 0; i < count && !done; ++i) done = Walk(children[i], visit);
        if (children) XFree(children);
        return done;
    }
};

DisplayWindows::DisplayWindows() : connection_(std::make_unique<Connection>()) {
    // Two threads of a test may each hold a connection (the progress
    // watcher's, the still display's); Xlib's own state is then shared, and
    // this must come before any other call of it.
    static const bool threads = XInitThreads() != 0;
    (void)threads;
    // A window may go while it is looked at: the answer is then "not there",
    // never the end of the test program (Xlib's default). The handler is the
    // process's; nothing else in a test program uses Xlib.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    connection_->display = XOpenDisplay(nullptr);
    if (!connection_->display) return;
    connection_->utf8 = XInternAtom(connection_->display, "UTF8_STRING", False);
    connection_->netName = XInternAtom(connection_->display, "_NET_WM_NAME", False);
}

DisplayWindows::~DisplayWindows() {
    if (connection_->display) XCloseDisplay(connection_->display);
}

bool DisplayWindows::Connected() const { return connection_->display != nullptr; }

std::string DisplayWindows::FirstMatching(const std::regex& pattern) {
    const std::vector<unsigned long> first = Matching(pattern, 1);
    return first.empty() ? std::string() : NameOf(first.front());
}

std::vector<unsigned long> DisplayWindows::Matching(const std::regex& pattern, size_t most) {
    std::vector<unsigned long> found;
    if (!connection_->display || most == 0) return found;
    connection_->Walk(DefaultRootWindow(connection_->display), [&](Window window) {
        const std::string name = connection_->Name(window);
        if (!name.empty() && std::regex_search(name, pattern)) found.push_back(window);
        return found.size() >= most;
    });
    return found;
}

std::string DisplayWindows::NameOf(unsigned long window) {
    return connection_->display ? connection_->Name(Window(window)) : std::string();
}

std::vector<unsigned char> DisplayWindows::ScreenPixels() {
    std::vector<unsigned char> pixels;
    Display* display = connection_->display;
    if (!display) return pixels;
    const int screen = DefaultScreen(display);
    XImage* image = XGetImage(display, RootWindow(display, screen), 0, 0, unsigned(DisplayWidth(display, screen)),
                              unsigned(DisplayHeight(display, screen)), AllPlanes, ZPixmap);
    if (!image) return pixels;
    pixels.assign(image->data, image->data + size_t(image->bytes_per_line) * size_t(image->height));
    XDestroyImage(image);
    return pixels;
}
