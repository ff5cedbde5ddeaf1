#pragma once
// The names of the windows shown on the display, and its pixels, read by
// the test's own connection to it. A watcher that looks ten times a second
// for the whole of a journey did so through xdotool (a shell, xdotool and
// head each time), and a wait for a still display through import, which
// also writes a PNG file: on two cores that took a good part of one from the
// program they watched. This walks the window tree as "xdotool search
// --onlyvisible --name" does, and takes the screen as "import -window root"
// does, without a process. The connection is xcb's, which sends the
// questions about many windows before it reads the answers; the X headers
// stay in the source file.
#include <cstdint>
#include <memory>
#include <regex>
#include <string>
#include <vector>

class DisplayWindows {
public:
    // Connects to the display of DISPLAY. A connection is used by the one
    // thread that made it.
    DisplayWindows();
    ~DisplayWindows();
    DisplayWindows(const DisplayWindows&) = delete;
    DisplayWindows& operator=(const DisplayWindows&) = delete;

    bool Connected() const;
    // The name of the first shown window whose name the pattern finds; empty
    // when none (or without a connection).
    std::string FirstMatching(const std::regex& pattern);
    // The shown windows whose names the pattern finds, in the order of
    // "xdotool search --onlyvisible --name" (its ids as that prints them),
    // at most so many: the walk ends there.
    std::vector<unsigned long> Matching(const std::regex& pattern, size_t most = SIZE_MAX);
    // A window's name ("" for none, or a window gone).
    std::string NameOf(unsigned long window);
    // Whether some window owns the selection of that name ("XdndSelection"
    // has an owner while a drag of the drag-and-drop protocol runs).
    bool SelectionOwned(const std::string& selection);
    // Turns the display's key repeat off, for every client of it: a key a
    // journey presses and lets go is one key however long the machine keeps
    // the driving program between the two. Whether the server took it.
    bool RepeatNoKeys();
    // The whole screen's pixels as the server holds them; empty without a
    // connection. Two looks at a display that stands still are equal.
    std::vector<unsigned char> ScreenPixels();
    // The same into a buffer of the caller's, whose room is kept from look
    // to look.
    void ScreenPixels(std::vector<unsigned char>& pixels);
    // Writes pixels of ScreenPixels to a PNG file as "import -window root"
    // does, less the time of making, so that two pictures of a display that
    // stands still are the same bytes; whether it did. A journey takes a
    // hundred pictures, and import took a quarter of a processor-second for
    // each, most of it to compress them hard.
    bool WritePng(const std::vector<unsigned char>& pixels, const std::string& file) const;

private:
    struct Connection;
    std::unique_ptr<Connection> connection_;
};
