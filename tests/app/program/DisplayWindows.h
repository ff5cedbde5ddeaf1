#pragma once
// The names of the windows shown on the display, read by the test's own
// connection to it. A watcher that looks ten times a second for the whole
// of a journey did so through xdotool (a shell, xdotool and head each
// time): on two cores that took a good part of one from the program it
// watched. This walks the window tree as "xdotool search --onlyvisible
// --name" does, without a process. The X11 headers stay in the source
// file: their macros (Status, None, Success) clash with ordinary names.
#include <memory>
#include <regex>
#include <string>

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

private:
    struct Connection;
    std::unique_ptr<Connection> connection_;
};
