// The Lumora program started as a user starts it, on a display of its own
// (Xvfb, 1600 x 1200), with settings and runtime folders of its own test and
// a generated sample folder; the helpers find its windows with xdotool.
#pragma once

#include "DesktopPointer.h"
#include "DisplayWindows.h"
#include "Sanitized.h"
#include "StackReport.h"
#include "TestTimeScale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <functional>
#include <optional>
#include <regex>
#include <sched.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

inline std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

inline fs::path BuildDir() { return Env("LUMORA_BUILD_DIR"); }
inline fs::path BinDir() { return BuildDir() / "bin"; }
// The program the journey starts: the build's, or the one LUMORA_JOURNEY_PROGRAM
// names (the build compiled for ThreadSanitizer, whose libraries and modules
// lie beside it). The tools the journey runs are the build's either way.
inline fs::path JourneyProgram() {
    const std::string named = Env("LUMORA_JOURNEY_PROGRAM");
    return named.empty() ? BinDir() / "Lumora" : fs::path(named);
}

// Runs a shell command; its standard output.
inline std::string Capture(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

// A window's place and size on the screen, from xwininfo; nothing when
// there is no such window. The place is the window's own top-left corner,
// inside the window manager's border (xdotool names the border's corner).
struct WindowBox {
    int x = 0, y = 0, width = 0, height = 0;
};
// The place a line of the window texts ends with ("... | x,y,w,h", marks
// such as "(disabled)" after it), and where that last " | " stands.
struct TextPlace {
    WindowBox box;
    size_t bar = 0;
};
inline std::optional<TextPlace> PlaceAtEnd(const std::string& line) {
    TextPlace p;
    p.bar = line.rfind(" | ");
    if (p.bar == std::string::npos ||
        std::sscanf(line.c_str() + p.bar + 3, "%d,%d,%d,%d", &p.box.x, &p.box.y, &p.box.width, &p.box.height) != 4)
        return std::nullopt;
    return p;
}
inline std::optional<WindowBox> WindowGeometry(const std::string& id) {
    if (id.empty()) return std::nullopt;
    const std::string g = "\n" + Capture("xwininfo -id " + id + " 2>/dev/null");
    const auto value = [&g](const char* key) -> std::optional<int> {
        const size_t at = g.find(std::string("\n  ") + key + ": ");
        if (at == std::string::npos) return std::nullopt;
        return std::atoi(g.c_str() + at + std::strlen(key) + 5);
    };
    const auto x = value("Absolute upper-left X"), y = value("Absolute upper-left Y"), w = value("Width"),
               h = value("Height");
    if (!x || !y || !w || !h) return std::nullopt;
    return WindowBox{*x, *y, *w, *h};
}

inline std::string ReadFile(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The rest of the first line of the program's window texts (the file that
// LUMORA_WINDOW_TEXTS names) that starts with the prefix; "" when none does.
inline std::string WindowText(const fs::path& texts, const std::string& prefix) {
    std::istringstream in(ReadFile(texts));
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
    return "";
}

// Where the window texts place a slide of the shown sheet on the screen.
inline std::optional<WindowBox> SlidePlace(const fs::path& texts, int index) {
    const std::string line = WindowText(texts, "slide " + std::to_string(index) + " | ");
    WindowBox box;
    if (std::sscanf(line.c_str(), "%d,%d,%d,%d", &box.x, &box.y, &box.width, &box.height) != 4) return std::nullopt;
    return box;
}
// How many slides of the shown sheet the window texts place: the counts
// pane counts a slide before it is laid out, where a click finds it.
inline int SlidesLaidOut(const fs::path& texts) {
    int slides = 0;
    std::istringstream in(ReadFile(texts));
    for (std::string line; std::getline(in, line);)
        if (line.rfind("slide ", 0) == 0) ++slides;
    return slides;
}

// Whether the program's window texts hold the line whole.
inline bool HasWindowTextLine(const fs::path& texts, const std::string& wanted) {
    std::istringstream in(ReadFile(texts));
    for (std::string line; std::getline(in, line);)
        if (line == wanted) return true;
    return false;
}

// Whether the program's window texts show the menu open (its path from the
// menu bar, "Image/Lighting").
inline bool MenuOpen(const fs::path& texts, const std::string& path) {
    return HasWindowTextLine(texts, "open menu " + path);
}

// Whether the program's window texts show a context menu open: the menu
// itself (path "") or a submenu by its path from it ("/Tools").
inline bool ContextMenuOpen(const fs::path& texts, const std::string& path = "") {
    return HasWindowTextLine(texts, "open context menu" + path);
}

// Whether the program's window texts show a window of the program holding
// the mouse: a drag's press was taken and its release not yet.
inline bool MouseHeld(const fs::path& texts) {
    std::istringstream in(ReadFile(texts));
    for (std::string line; std::getline(in, line);)
        if (line.rfind("mouse held by ", 0) == 0) return true;
    return false;
}

// The captions of the program's progress windows: rendering, renaming,
// sending, saving and dropping.
inline constexpr const char* kProgressCaptions =
    "^(Rendering Image|Renaming File|Sending File|Saving (JPEG |TIFF )?File|Dropping Images)";
// Whether the program's window texts list one of its progress windows: the
// program lists it from the moment it makes it, while the display shows it
// only once the window manager has mapped it, which a loaded machine may do
// long after the window took the frame's keys from it.
inline bool ProgressWindowInTexts(const fs::path& texts) {
    static const std::regex listed(std::string("^window ") + (kProgressCaptions + 1), std::regex::extended);
    std::istringstream in(ReadFile(texts));
    for (std::string line; std::getline(in, line);)
        if (std::regex_search(line, listed)) return true;
    return false;
}
// Whether a progress window is up on the display or, given the program's
// window texts, in the program.
inline bool ProgressWindowUp(const fs::path& texts = {}) {
    static const std::regex captions(kProgressCaptions, std::regex::extended);
    if (!texts.empty() && ProgressWindowInTexts(texts)) return true;
    DisplayWindows display;
    return !display.FirstMatching(captions).empty();
}

// Every limit of a step is scaled by the machine's factor (TestTimeScale).
inline double TimeScale() { return TestTimeScale(); }
inline std::chrono::milliseconds Scaled(std::chrono::milliseconds limit) {
    return std::chrono::milliseconds(static_cast<long long>(limit.count() * TimeScale()));
}

// What a journey shows when a wait gives up: set by the fixture (the
// windows on the display, the program's window texts).
inline std::function<std::string()>& WaitReport() {
    static std::function<std::string()> report;
    return report;
}

// Waits until the condition holds, looking every twentieth of a second up
// to the scaled limit; whether it held. When it did not, what was seen last
// is printed: the description's, and the fixture's report (the programs'
// threads among it: a wait that describes what it saw gives up on a hang as
// often as one that does not).
template <class Condition>
bool WaitUntil(const Condition& condition, std::chrono::milliseconds limit = std::chrono::seconds(10),
               const std::function<std::string()>& seen = {}) {
    const auto scaled = Scaled(limit);
    const auto end = std::chrono::steady_clock::now() + scaled;
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (condition()) return true;
    std::string last = seen ? seen() : std::string();
    if (WaitReport()) last += (last.empty() ? "" : "\n") + WaitReport()();
    std::printf("gave up waiting after %.1f s; last seen: %s\n", scaled.count() / 1000.0, last.c_str());
    std::fflush(stdout);
    return false;
}

// Waits as WaitUntil does for what may well not come: a try that the step
// makes again, or a look whose outcome the step reads either way. Its
// giving up is no news and reports nothing: the report's debugger stops
// the program for a second or more, which the program's own watch then
// counts as its user-interface thread held.
template <class Condition> bool TryUntil(const Condition& condition, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + Scaled(limit);
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return condition();
}

// A drag of the left button inside the program through the points: pressed
// at the first, moved through those between and let go at the last. It
// waits for the program at both ends, after the press until a window of the
// program holds the mouse and after the release until none does, so that
// what the step reads next is what the whole drag made: a loaded machine
// may have the program take the moves well after they were sent, and show
// the drag part way along meanwhile. Whether the program took both.
inline bool DragInProgram(const fs::path& texts, const std::vector<std::pair<int, int>>& points) {
    if (points.size() < 2) return false;
    DesktopPointer::Press(points.front().first, points.front().second);
    const bool pressed = WaitUntil([&] { return MouseHeld(texts); }, std::chrono::seconds(20),
                                   [] { return std::string("no window of the program took the press"); });
    for (size_t i = 1; i + 1 < points.size(); ++i) DesktopPointer::MoveTo(points[i].first, points[i].second);
    DesktopPointer::Release(points.back().first, points.back().second);
    const bool released = WaitUntil([&] { return !MouseHeld(texts); }, std::chrono::seconds(20),
                                    [] { return std::string("a window of the program still holds the mouse"); });
    return pressed && released;
}

// Waits until no progress window holds the frame disabled (which drops the
// keys sent to it).
inline void WaitNoProgressWindow(const fs::path& texts = {}) {
    WaitUntil([&] { return !ProgressWindowUp(texts); }, std::chrono::seconds(60),
              [] { return std::string("a progress window stays up"); });
}

struct Process {
    pid_t pid = -1;
    fs::path stderrFile;
    // Where the program writes the longest time its user-interface thread
    // spent in one event (LUMORA_UI_WATCH).
    fs::path uiWatchFile;
    // Where its threads tell their stacks (StackReport.h).
    fs::path stacksFile;
};

// The longest time the program's user-interface thread spent in one event
// outside a progress window, as it wrote it ("N ms <event>"); empty before
// it wrote any.
inline std::string UiWatchText(const Process& p) {
    std::string text = ReadFile(p.uiWatchFile);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}
inline long LongestUiEventMs(const Process& p) {
    const std::string text = UiWatchText(p);
    return text.empty() ? -1 : std::atol(text.c_str());
}
// Frames as backtrace_symbols_fd writes them ("FILE(...)[0xADDRESS]"),
// each followed by its function and line as its file tells them (the
// program's maps place a named frame; it may have ended since).
inline std::string Symbolized(const std::string& said, pid_t pid) {
    static const std::regex frame(R"(^(/[^(]+)\((.*)\)\[0x([0-9a-f]+)\]$)");
    // The address each file was loaded at (its mapping at offset 0).
    std::map<std::string, unsigned long> bases;
    std::istringstream maps(ReadFile("/proc/" + std::to_string(pid) + "/maps"));
    for (std::string line; std::getline(maps, line);) {
        unsigned long start = 0, offset = 0;
        char path[4096] = "";
        if (std::sscanf(line.c_str(), "%lx-%*x %*s %lx %*s %*s %4095s", &start, &offset, path) == 3 && offset == 0 &&
            path[0] == '/' && !bases.count(path))
            bases[path] = start;
    }
    std::vector<std::string> lines;
    std::map<std::string, std::vector<std::pair<size_t, unsigned long>>> asked; // file: (line, address)
    std::istringstream in(said);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
        std::smatch m;
        if (!std::regex_match(line, m, frame)) continue;
        // A return address: the call is the byte before it. Without a name
        // the frame gives its place in its file itself; with one, its file's
        // place in the running program tells it.
        const std::string within = m[2].str();
        unsigned long address = 0;
        if (within.rfind("+0x", 0) == 0)
            address = std::stoul(within.substr(3), nullptr, 16) - 1;
        else if (bases.count(m[1].str()))
            address = std::stoul(m[3].str(), nullptr, 16) - bases[m[1].str()] - 1;
        else
            continue;
        asked[m[1].str()].emplace_back(lines.size() - 1, address);
    }
    for (const auto& [file, frames] : asked) {
        std::string command = "addr2line -f -C -e '" + file + "'";
        for (const auto& [line, address] : frames) {
            char hex[32];
            std::snprintf(hex, sizeof hex, " 0x%lx", address);
            command += hex;
        }
        std::istringstream answer(Capture(command + " 2>/dev/null"));
        for (const auto& [line, address] : frames) {
            std::string function, place;
            if (!std::getline(answer, function) || !std::getline(answer, place)) break;
            lines[line] += "  " + function + " " + place.substr(place.rfind('/') + 1);
        }
    }
    std::string out;
    for (const std::string& line : lines) out += line + "\n";
    return out;
}
// What the program's threads told of its user-interface thread's long
// waits (UiWatch), each frame named.
inline std::string ToldWaits(const Process& p) {
    const std::string said = ReadFile(p.stacksFile);
    const size_t first = said.find("the window's thread has waited ");
    return first == std::string::npos ? std::string() : Symbolized(said.substr(first), p.pid);
}
// The program kept its user-interface thread answering: no event held it a
// second or more (the time it waited for a processor does not count).
constexpr long kUiEventLimitMs = 1000;
inline void ExpectResponsive(const Process& p) {
    const long ms = LongestUiEventMs(p);
    std::printf("the program's longest event: %s\n", UiWatchText(p).c_str());
    EXPECT_GE(ms, 0) << "the program wrote no figure to " << p.uiWatchFile;
    EXPECT_LT(ms, kUiEventLimitMs) << "the user-interface thread was held in one event: " << UiWatchText(p) << "\n"
                                   << ToldWaits(p);
}

// The display, settings and runtime folders of one test.
class ProgramTest : public ::testing::Test {
protected:
    // A journey's look for progress windows asks the running program too.
    static bool ProgressWindowUp() { return ::ProgressWindowUp(CurrentTexts()); }
    static void WaitNoProgressWindow() { ::WaitNoProgressWindow(CurrentTexts()); }
    // Keys go to the window that has the input focus; the journey gives it
    // to the window it means rather than count on the one that came last.
    // A progress window holds the frame disabled, which drops the keys sent
    // to it: keys for the frame wait until none is up. (A dialog or a
    // question may be up over a progress window and answer its keys.)
    static void KeysTo(const std::string& window, const std::string& keys) {
        if (WindowName(window).rfind("Zyn Lumora - ", 0) == 0) WaitNoProgressWindow();
        std::system(("xdotool windowfocus --sync " + window + " >/dev/null 2>&1").c_str());
        std::system(("xdotool " + keys).c_str());
        std::this_thread::sleep_for(kInputPause);
    }
    // Keys to whatever has the focus (an open menu keeps it).
    static void Keys(const std::string& keys) {
        std::system(("xdotool " + keys).c_str());
        std::this_thread::sleep_for(kInputPause);
    }
    // File > Close by its keys. The "c" waits for the File menu: pressed
    // before the menu is up, as a busy machine may leave it, it reaches the
    // frame, and nothing closes. The program tells the menu open a moment
    // before the menu takes the keyboard, so a "c" that left the menu open
    // went to the frame in that moment, and is pressed again.
    // A menu may also close before its key: the window manager's answer to
    // an earlier request (a later start's hand-over raises the frame) takes
    // the keyboard from it, and the "c" reaches the frame. So the step waits
    // for what a close does (a document's tab gone, a question or a window
    // up or gone) and only then counts as done; a menu gone with nothing
    // closed is opened again.
    // What the close changes is weighed against the texts written while the
    // File menu is open: those are the program's own of that moment, with
    // no box up. Texts read before the menu may be older than the display:
    // a program short of processor time writes them late, and a question
    // just answered, still in them, looked the same as the one this close
    // asks.
    static bool CloseFromFileMenu(const std::string& frame) {
        const auto documents = [] {
            std::string kept;
            std::istringstream in(ReadFile(CurrentTexts()));
            for (std::string line; std::getline(in, line);)
                if (line.rfind("tab ", 0) == 0 || line.rfind("window ", 0) == 0 || line.rfind("message ", 0) == 0)
                    kept += line + "\n";
            return kept;
        };
        for (int attempt = 0; attempt < 3; ++attempt) {
            KeysTo(frame, "key alt+f");
            if (!WaitForMenu("File")) continue;
            const std::string before = documents();
            bool gone = false;
            for (int press = 0; press < 3 && !gone; ++press) {
                Keys("key c");
                gone = WaitForMenu("File", false);
            }
            if (!gone) return false;
            if (WaitUntil([&] { return documents() != before; }, 40s)) return true;
        }
        return false;
    }
    // The server hands keys and clicks to the program in their order and the
    // toolkit gives a menu or dialog that opens the ones after, so the steps
    // wait for what they look at, not for the input: the pause only lets a
    // window that takes the keyboard have it before a click lands elsewhere.
    static constexpr auto kInputPause = 150ms;
    // Clicks at a point of a window, counted from its top-left corner (from
    // its right or bottom edge for a negative offset).
    static void ClickAt(const std::string& window, int dx, int dy) {
        const std::optional<WindowBox> box = WindowGeometry(window);
        if (!box) {
            ADD_FAILURE() << "no window " << window << " to click";
            return;
        }
        const int px = dx >= 0 ? box->x + dx : box->x + box->width + dx;
        const int py = dy >= 0 ? box->y + dy : box->y + box->height + dy;
        DesktopPointer::Click(px, py);
        std::this_thread::sleep_for(2 * kInputPause);
    }
    // Whether a drag of the desktop's protocol runs: its selection has an
    // owner from the drag's start to its end.
    static bool DragRuns() {
        DisplayWindows display;
        return display.SelectionOwned("XdndSelection");
    }
    // The left button pressed at the point and the pointer taken away in
    // steps, as a hand starts a drag, well past the slide's 17 pixels;
    // whether a drag began.
    static bool StartDrag(int x, int y) {
        DesktopPointer::Press(x, y);
        std::this_thread::sleep_for(kInputPause);
        for (int step = 1; step <= 4; ++step) {
            DesktopPointer::MoveTo(x + 12 * step, y + 8 * step);
            std::this_thread::sleep_for(kInputPause);
        }
        return WaitUntil([] { return DragRuns(); }, 10s);
    }
    // The screen point of a slide of the shown sheet, over its picture
    // (at 100 %, as far into the slide as the picture of a landscape
    // thumbnail begins), where the program laid it out: waits until the
    // window texts place the slide, and the frame where the display has it.
    static std::pair<int, int> SlidePoint(const std::string& frame, int index) {
        std::optional<WindowBox> slide;
        const bool laidOut = WaitUntil([&] { return (slide = SlidePlace(CurrentTexts(), index)).has_value(); }, 30s,
                                       [&] { return "slide " + std::to_string(index) + " is not laid out"; });
        if (!laidOut || !WaitPlaced("Zyn Lumora - ")) {
            ADD_FAILURE() << "no slide " << index << " on the frame " << frame;
            return {0, 0};
        }
        slide = SlidePlace(CurrentTexts(), index);
        if (!slide) return {0, 0};
        return {slide->x + 70, slide->y + 91};
    }
    // A control of a window by its label as the program's window texts show
    // it (its mnemonic's '&' left out): waits until it is shown and enabled
    // and clicks its middle; whether it was found.
    static std::optional<WindowBox> ControlBox(const fs::path& texts, const std::string& window,
                                               const std::string& label, bool* enabled = nullptr) {
        const auto plain = [](std::string text) {
            text.erase(std::remove(text.begin(), text.end(), '&'), text.end());
            return text;
        };
        std::istringstream in(ReadFile(texts));
        for (std::string line; std::getline(in, line);) {
            // control owner | id | text | x,y,w,h [(disabled)] [(checked)];
            // the owner's title counts from its start.
            if (line.rfind("control " + window, 0) != 0) continue;
            const size_t id = line.find(" | ", 8);
            const size_t a = id == std::string::npos ? id : line.find(" | ", id + 3);
            const std::optional<TextPlace> at = PlaceAtEnd(line);
            if (a == std::string::npos || !at || at->bar <= a) continue;
            if (plain(line.substr(a + 3, at->bar - a - 3)) != plain(label)) continue;
            if (enabled) *enabled = line.find("(disabled)", at->bar) == std::string::npos;
            return at->box;
        }
        return std::nullopt;
    }
    static bool ClickControl(const std::string& window, const std::string& label, const fs::path& texts = {}) {
        const fs::path file = texts.empty() ? CurrentTexts() : texts;
        std::optional<WindowBox> box;
        const bool found = WaitUntil(
            [&] {
                bool enabled = false;
                box = ControlBox(file, window, label, &enabled);
                return box && enabled;
            },
            10s,
            [&] {
                std::string controls;
                std::istringstream in(ReadFile(file));
                for (std::string line; std::getline(in, line);)
                    if (line.rfind("control " + window, 0) == 0 || line.rfind("window ", 0) == 0)
                        controls += "\n  " + line;
                return "no enabled \"" + label + "\" in \"" + window + "\"; the texts:" + controls;
            });
        if (!found) {
            ADD_FAILURE() << "no control \"" << label << "\" in \"" << window << "\"";
            return false;
        }
        if (!WaitPlaced(window, file)) return false;
        box = ControlBox(file, window, label);
        if (!box) {
            ADD_FAILURE() << "the control \"" << label << "\" in \"" << window << "\" went";
            return false;
        }
        ClickMiddle(*box);
        return true;
    }
    // Whether the window texts place the window (its title counts from its
    // start) where the display has it: the controls' places in the texts
    // are then where a click finds them. A window manager places a window
    // after it is mapped, and moves it when asked, and the program may be
    // too busy to write its texts again before a step reads them.
    static bool Placed(const std::string& window, const fs::path& texts = {}, std::string* seen = nullptr) {
        // "place <title> | x,y,w,h": the window of that very title where
        // there is one (a question titled as the program, over the frame
        // whose title starts so), else the first whose title starts so.
        const fs::path file = texts.empty() ? CurrentTexts() : texts;
        std::optional<TextPlace> told;
        std::string title;
        std::istringstream in(ReadFile(file));
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("place " + window, 0) != 0) continue;
            const std::optional<TextPlace> at = PlaceAtEnd(line);
            if (!at || at->bar < 6) continue;
            const std::string named = line.substr(6, at->bar - 6);
            if (told && named != window) continue;
            told = at;
            title = named;
            if (named == window) break;
        }
        if (!told) {
            if (seen) *seen = "the texts place no \"" + window + "\"";
            return false;
        }
        const WindowBox& box = told->box;
        const std::optional<WindowBox> shown = WindowGeometry(FirstVisible("^" + Literal(title) + "$"));
        const auto text = [](const WindowBox& b) {
            return std::to_string(b.x) + "," + std::to_string(b.y) + "," + std::to_string(b.width) + "," +
                   std::to_string(b.height);
        };
        if (seen)
            *seen = "the texts place \"" + title + "\" at " + text(box) + ", the display at " +
                    (shown ? text(*shown) : std::string("nowhere"));
        return shown && shown->x == box.x && shown->y == box.y && shown->width == box.width &&
               shown->height == box.height;
    }
    static bool WaitPlaced(const std::string& window, const fs::path& texts = {}) {
        std::string seen;
        const bool placed = WaitUntil([&] { return Placed(window, texts, &seen); }, 40s, [&] { return seen; });
        if (!placed) ADD_FAILURE() << seen;
        return placed;
    }
    // A text as a pattern that matches it and nothing else.
    static std::string Literal(const std::string& text) {
        std::string out;
        for (const char c : text) {
            if (std::strchr("\\^$.|?*+()[]{}", c)) out += '\\';
            out += c;
        }
        return out + "$";
    }
    // Clicks the middle of a box on the screen (a control's, as
    // ControlBox found it).
    static void ClickMiddle(const WindowBox& box) {
        DesktopPointer::Click(box.x + box.width / 2, box.y + box.height / 2);
        std::this_thread::sleep_for(2 * kInputPause);
    }
    // Whether the program's window texts say a list's or a menu's popup is
    // up and holds the keyboard.
    static bool PopupHoldsKeys(const fs::path& texts = {}) {
        return ReadFile(texts.empty() ? CurrentTexts() : texts).find("\npopup holds the keys\n") != std::string::npos;
    }
    // Opens a list by a click at a place and moves in it by keys once its
    // popup holds the keyboard, then takes the item with Return. Keys sent
    // right after the click may reach the dialog behind while the list
    // opens (a busy program takes the click late), where Return answers the
    // dialog. Whether the popup opened and went again.
    static bool PickFromList(int x, int y, const std::string& keys, const fs::path& texts = {}) {
        DesktopPointer::Click(x, y);
        if (!WaitUntil([&] { return PopupHoldsKeys(texts); }, 10s, [] { return std::string("the list did not open"); }))
            return false;
        Keys("key " + keys + " Return");
        return WaitUntil([&] { return !PopupHoldsKeys(texts); }, 10s,
                         [] { return std::string("the list stays open"); });
    }
    // The same for a list at a point of a window, counted as ClickAt counts
    // (a list of the toolkit's own dialog, which the window texts do not
    // name).
    static bool PickFromListAt(const std::string& window, int dx, int dy, const std::string& keys) {
        const std::optional<WindowBox> box = WindowGeometry(window);
        if (!box) {
            ADD_FAILURE() << "no window " << window << " to click";
            return false;
        }
        return PickFromList(dx >= 0 ? box->x + dx : box->x + box->width + dx,
                            dy >= 0 ? box->y + dy : box->y + box->height + dy, keys);
    }
    // The same for a list the window texts name (by the window's title and
    // the list's id), which then shows the wanted choice.
    static bool PickFromList(const std::string& window, int id, const std::string& keys, const std::string& wanted,
                             const fs::path& texts = {}) {
        const fs::path file = texts.empty() ? CurrentTexts() : texts;
        const std::string prefix = "control " + window + " | " + std::to_string(id) + " | ";
        std::optional<TextPlace> at;
        if (!WaitUntil([&] { return (at = PlaceAtEnd(WindowText(file, prefix))).has_value(); }, 10s,
                       [&] { return "no list " + std::to_string(id) + " in \"" + window + "\""; }) ||
            !WaitPlaced(window, file))
            return false;
        at = PlaceAtEnd(WindowText(file, prefix));
        if (!at || !PickFromList(at->box.x + at->box.width / 2, at->box.y + at->box.height / 2, keys, file))
            return false;
        return WaitUntil([&] { return WindowText(file, prefix).rfind(wanted + " | ", 0) == 0; }, 10s,
                         [&] { return "the list shows \"" + WindowText(file, prefix) + "\""; });
    }
    // A pane of the main frame's status bar (1 zoom, 2 counts, 3 position,
    // 4 colour) as the last start's window texts show it.
    static std::string StatusPane(int pane) {
        return WindowText(CurrentTexts(), "status " + std::to_string(pane) + " | ");
    }
    // Waits until the sheet counts its images (the folder is read) and has
    // laid out their slides.
    static bool WaitForSheetCount(int images) {
        const std::string counts = std::to_string(images) + (images == 1 ? " image" : " images");
        return WaitUntil([&] { return StatusPane(2).rfind(counts, 0) == 0 && SlidesLaidOut(CurrentTexts()) >= images; },
                         20s,
                         [&] {
                             return "the counts pane reads \"" + StatusPane(2) + "\", " +
                                    std::to_string(SlidesLaidOut(CurrentTexts())) + " slides laid out";
                         });
    }
    // The images scripts/sample-folder writes into the sample folder.
    static constexpr int kSampleImages = 6;
    // Waits until the sheet of the sample folder counts all its images. The
    // sheet counts its slides as the first scan makes them, so a count of
    // fewer is a sheet still filling, on whose later places a click lands
    // on nothing.
    static bool WaitForSampleSheet() { return WaitForSheetCount(kSampleImages); }
    // Waits until the counts pane reads so many selected.
    static bool WaitForSelected(int selected) {
        const std::string wanted = ",  " + std::to_string(selected) + " selected";
        return WaitUntil([&] { return StatusPane(2).find(wanted) != std::string::npos; }, 10s,
                         [&] { return "the counts pane reads \"" + StatusPane(2) + "\""; });
    }
    // The window manager's close of the frame: the program ends at once, or
    // asks first about what changed, answered No. Its end status, or -1.
    static int QuitAnsweringNo(Process& program, const std::string& frame,
                               std::chrono::seconds limit = std::chrono::seconds(60)) {
        std::system((BinDir() / "wmdelete").string().append(" " + frame).c_str());
        int status = -1;
        std::string answered;
        WaitUntil(
            [&] {
                if ((status = WaitExit(program, std::chrono::milliseconds(0))) != -1) return true;
                if (const std::string question = FirstVisible("^Zyn Lumora$");
                    !question.empty() && question != answered) {
                    KeysTo(question, "key alt+n");
                    answered = question;
                }
                return false;
            },
            limit);
        return status;
    }
    // Opens a menu of the frame by its keys (path: the menu's, from the
    // menu bar); whether it opened. Keys that reach the frame while a
    // progress window holds it disabled are dropped, and one may come up
    // between the wait for none and the keys (a preview's next pass): a
    // menu that did not open is asked for again. The texts read are the
    // last start's unless named.
    static bool OpenMenu(const std::string& frame, const std::string& keys, const std::string& path,
                         const fs::path& texts = {}) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            KeysTo(frame, keys);
            if (WaitForMenu(path, true, texts)) return true;
        }
        return false;
    }
    // Waits until the menu (its path from the menu bar) is open, or shut.
    // Open, it also holds the keyboard: the program tells a menu open as it
    // maps it, and keys sent then may still reach the frame.
    static bool WaitForMenu(const std::string& path, bool open = true, const fs::path& texts = {}) {
        const fs::path file = texts.empty() ? CurrentTexts() : texts;
        return WaitUntil([&] { return MenuOpen(file, path) == open && (!open || PopupHoldsKeys(file)); }, 10s);
    }
    // Waits until the program's window texts show the top-level window.
    static bool WaitForWindowText(const std::string& title) {
        return WaitUntil([&] { return ReadFile(CurrentTexts()).find("\nwindow " + title) != std::string::npos; });
    }
    // An X server of the journey's own: its process and display (":N"), or
    // an empty display when none started.
    //
    // One left to find a free display number by itself (-displayfd alone)
    // tries the numbers of the servers already running beside it, and a
    // server started at such a moment has been seen to name a display that
    // GTK then could not open. So each attempt names a number of its own,
    // drawn from the process id far above xvfb-run's, which a running
    // server refuses; and a number counts only once its server, still
    // running, answers.
    //
    // The server never resets (-noreset). By default it resets whenever its
    // last client leaves and drops every connection still in its set-up at
    // that moment: a window manager started just after the readiness check
    // (or a poll) had closed its connection then ended at once, its display
    // "failed to open", whenever the server was too busy to take the close
    // before the new connection (on loaded cores, again and again).
    struct Server {
        pid_t pid = -1;
        std::string display;
    };
    static Server StartServer(int seed) {
        Server server;
        for (int attempt = 0; attempt < 8 && server.display.empty(); ++attempt) {
            const std::string wanted = std::to_string(1000 + (seed * 8 + attempt) % 30000);
            int fds[2];
            if (pipe(fds) != 0) break;
            server.pid = fork();
            if (server.pid == 0) {
                close(fds[0]);
                const std::string fd = std::to_string(fds[1]);
                const std::string name = ":" + wanted;
                execlp("Xvfb", "Xvfb", name.c_str(), "-displayfd", fd.c_str(), "-screen", "0", "1600x1200x24",
                       "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
                _exit(127);
            }
            close(fds[1]);
            // The server writes its display number and a newline once it is
            // ready (possibly in pieces); the pipe closes empty if it gave up.
            std::string number;
            char c = 0;
            while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
            close(fds[0]);
            const bool running = waitpid(server.pid, nullptr, WNOHANG) == 0;
            if (number == wanted && running &&
                std::system(("DISPLAY=:" + number + " xdotool getdisplaygeometry >/dev/null 2>&1").c_str()) == 0) {
                server.display = ":" + number;
                break;
            }
            if (running) kill(server.pid, SIGTERM);
            waitpid(server.pid, nullptr, 0);
            server.pid = -1;
        }
        return server;
    }
    static void StopServer(const Server& server) {
        if (server.pid <= 0) return;
        kill(server.pid, SIGTERM);
        waitpid(server.pid, nullptr, 0);
    }
    static void SetUpTestSuite() {
        // Each journey has a server of its own.
        const Server server = StartServer(getpid());
        xvfb_ = server.pid;
        display_ = server.display;
        ASSERT_FALSE(display_.empty()) << "Xvfb did not start";
        setenv("DISPLAY", display_.c_str(), 1);
        ASSERT_TRUE(DisplayWindows().RepeatNoKeys()) << "the display's key repeat stays on";
        // A window manager, as on every desktop: it places and decorates the
        // windows, gives the focus to the one that opens and answers the
        // pings. Openbox, or the one LUMORA_TEST_WINDOW_MANAGER names;
        // "none" leaves the server bare.
        const std::string manager = Env("LUMORA_TEST_WINDOW_MANAGER");
        if (manager != "none") StartWindowManager(manager.empty() ? "openbox" : manager);
    }
    // Starts the window manager on the journey's display unless one of
    // the fixture's runs there already; the journey goes on once it has
    // taken the screen (it then names itself on the root window). One that
    // ends at its start is started once more. What it says goes to files of
    // its own (openbox writes its messages to its standard output, and to a
    // log that every openbox of the user shares), shown with how it ended
    // when none took the screen.
    static void StartWindowManager(const std::string& manager) {
        if (openbox_ > 0 && waitpid(openbox_, nullptr, WNOHANG) == 0) return;
        const fs::path dir = BuildDir() / "tests" / "output" / "program";
        fs::create_directories(dir);
        const auto taken = [] {
            return Capture("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null").find("window id") != std::string::npos;
        };
        std::string report;
        for (int attempt = 1; attempt <= 2; ++attempt) {
            const std::string stem = "window-manager-" + std::to_string(getpid()) + "-" + std::to_string(attempt);
            const fs::path out = dir / (stem + ".out"), err = dir / (stem + ".err");
            openbox_ = fork();
            if (openbox_ == 0) {
                const int in = open("/dev/null", O_RDONLY);
                const int said = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                const int complained = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                if (in >= 0) dup2(in, 0);
                if (said >= 0) dup2(said, 1);
                if (complained >= 0) dup2(complained, 2);
                execlp(manager.c_str(), manager.c_str(), "--sm-disable", static_cast<char*>(nullptr));
                _exit(127);
            }
            int status = 0;
            bool gone = false;
            const bool found = WaitUntil(
                [&] {
                    gone = gone || waitpid(openbox_, &status, WNOHANG) == openbox_;
                    return gone || taken();
                },
                10s, [] { return "no window manager on " + display_; });
            if (found && !gone) return;
            const std::string ending = !gone                 ? "still running"
                                       : WIFEXITED(status)   ? "exit status " + std::to_string(WEXITSTATUS(status))
                                       : WIFSIGNALED(status) ? "killed by signal " + std::to_string(WTERMSIG(status))
                                                             : "ended";
            const std::string said = manager + " on " + display_ + ", start " + std::to_string(attempt) + ": " +
                                     ending + "\n  stdout: " + ReadFile(out) + "\n  stderr: " + ReadFile(err);
            std::printf("%s\n", said.c_str());
            report += "\n" + said;
            if (!gone) break;
            openbox_ = -1;
        }
        ADD_FAILURE() << "no window manager took " << display_ << report;
    }

    static void TearDownTestSuite() {
        if (openbox_ > 0) {
            kill(openbox_, SIGTERM);
            waitpid(openbox_, nullptr, 0);
            openbox_ = -1;
        }
        if (xvfb_ > 0) {
            kill(xvfb_, SIGTERM);
            waitpid(xvfb_, nullptr, 0);
        }
    }

    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // A run of the same journey against another build of the program
        // (the ThreadSanitizer one) may run at the same time: its output,
        // the programs' error files among it, is a folder of its own.
        const std::string variant = Env("LUMORA_OUTPUT_VARIANT");
        out_ = BuildDir() / "tests" / "output" / "program" /
               (std::string(info->name()) + (variant.empty() ? "" : "." + variant));
        fs::remove_all(out_);
        fs::create_directories(out_);
        root_ = fs::temp_directory_path() / ("lumora-program-" + std::to_string(getpid()) + "-" + info->name());
        fs::remove_all(root_);
        fs::create_directories(root_ / "config" / "gtk-3.0");
        // A blinking text cursor would keep the display from ever standing
        // still for the screenshots that wait for it.
        std::ofstream(root_ / "config" / "gtk-3.0" / "settings.ini") << "[Settings]\ngtk-cursor-blink=false\n";
        // The presses keep the desktop's rule for double-clicks as the
        // program will read it: the toolkit's settings with these.
        const std::optional<MultiClickRule> rule = DesktopPointer::RuleFromSettings(
            Capture("XDG_CONFIG_HOME='" + (root_ / "config").string() + "' gtk-query-settings 2>/dev/null"));
        ASSERT_TRUE(rule) << "gtk-query-settings (package libgtk-3-bin) read no double-click rule on " << display_;
        DesktopPointer::Learn(*rule);
        fs::create_directories(root_ / "runtime");
        fs::permissions(root_ / "runtime", fs::perms::owner_all);
        sample_ = root_ / "Sample Folder";
        textsFiles_.clear();
        // A wait that gives up shows the windows on the display and keeps
        // the program's window texts of the moment beside the screenshots.
        WaitReport() = [this] {
            std::string report = "windows on the display:\n" + VisibleWindowNames();
            // Where keys sent then would have gone: a wait for what a key
            // does gives up as often because another window had them.
            const std::string focus = Capture("xdotool getwindowfocus getwindowname 2>/dev/null");
            report += "\nthe keyboard's focus: " + (focus.empty() ? std::string("none of the windows") : focus);
            const std::string seen = "when-a-wait-gave-up-" + std::to_string(++gaveUp_);
            if (const fs::path texts = CurrentTexts(); !texts.empty()) {
                const fs::path kept = out_ / ("texts-" + seen + ".txt");
                std::error_code ignored;
                fs::copy_file(texts, kept, fs::copy_options::overwrite_existing, ignored);
                report += "\nthe window texts then: " + kept.string();
            }
            const fs::path shot = out_ / ("screen-" + seen + ".png");
            DisplayWindows screen;
            if (screen.WritePng(screen.ScreenPixels(), shot.string())) report += "\nthe screen then: " + shot.string();
            // Where every thread of each program still running stood: a
            // hang is diagnosed from the run it happened in. The first
            // few waits only, each a debugger's attach. A thread waiting in
            // the kernel on a held file system never stops for the
            // debugger, whose attach would then wait as long: the kernel's
            // own stack of each thread comes first, and the debugger is
            // given a minute.
            if (gaveUp_ <= kStackedWaits)
                for (const Process& p : started_)
                    if (p.pid > 0 && kill(p.pid, 0) == 0) report += "\n" + ThreadsOf(p);
            return report;
        };
        ASSERT_EQ(std::system(("bash '" + std::string(LUMORA_SOURCE_DIR) + "/scripts/sample-folder' '" +
                               BuildDir().string() + "' '" + sample_.string() + "'")
                                  .c_str()),
                  0);
    }

    void TearDown() override {
        WaitReport() = nullptr;
        for (const Process& p : started_)
            if (fs::exists(p.uiWatchFile)) std::printf("longest event of a start: %s\n", UiWatchText(p).c_str());
        for (Process& p : started_) {
            if (p.pid > 0 && kill(p.pid, 0) == 0) {
                kill(p.pid, SIGKILL);
                waitpid(p.pid, nullptr, 0);
            }
        }
        // A start compiled for ThreadSanitizer that reported anything (a
        // race, a lock order that could deadlock) fails the journey with
        // the report, whatever else the journey saw.
        for (const Process& p : started_) {
            const std::string said = ReadFile(p.stderrFile);
            if (said.find("WARNING: ThreadSanitizer") != std::string::npos ||
                said.find("ThreadSanitizer: ") != std::string::npos)
                ADD_FAILURE() << "ThreadSanitizer reported, in " << p.stderrFile << ":\n" << said;
        }
        fs::remove_all(root_);
    }

    fs::path SettingsFile() const { return root_ / "config" / "Orvex" / "Lumora.conf"; }

    // Starts the program with the arguments from a working folder.
    Process Start(const std::vector<std::string>& args, const fs::path& cwd = {},
                  const std::map<std::string, std::string>& extraEnv = {}, const fs::path& program = {}) {
        Process p;
        p.stderrFile = out_ / ("stderr-" + std::to_string(started_.size()) + ".txt");
        p.uiWatchFile = out_ / ("ui-watch-" + std::to_string(started_.size()) + ".txt");
        p.stacksFile = out_ / ("stacks-" + std::to_string(started_.size()) + ".txt");
        // Every start of the built program writes its window texts, which
        // the steps read to find controls by name, and its longest event. An
        // installed program is started as a user starts it: nothing in its
        // environment points into the build tree.
        const bool hooks = program.empty();
        std::map<std::string, std::string> env = extraEnv;
        if (hooks && !env.count("LUMORA_WINDOW_TEXTS"))
            env["LUMORA_WINDOW_TEXTS"] = (out_ / ("window-texts-" + std::to_string(started_.size()) + ".txt")).string();
        if (hooks && !env.count("LUMORA_UI_WATCH")) env["LUMORA_UI_WATCH"] = p.uiWatchFile.string();
        // Its threads tell their stacks when a wait on it gives up.
        if (hooks) env[lumora::StackReport::kEnvironment] = p.stacksFile.string();
        if (env.count("LUMORA_WINDOW_TEXTS")) textsFiles_.push_back(env["LUMORA_WINDOW_TEXTS"]);
        // A start on this journey's own display that the X server refused
        // (a starved server has been seen to take the program's own check
        // and then turn away the toolkit's connection) is made again, so
        // that a journey fails on the program and not on the machine. Each
        // start but the last waits until the program is past the toolkit's
        // start or ended.
        // Known as started before the wait for its start: a start that
        // hangs there shows its threads too.
        const bool retry = !env.count("DISPLAY");
        started_.emplace_back();
        for (int attempt = 1;; ++attempt) {
            Spawn(p, args, cwd, env, program);
            started_.back() = p;
            if (!retry || attempt == kStartAttempts ||
                !RefusedByTheDisplay(p, env.count("LUMORA_WINDOW_TEXTS") ? env.at("LUMORA_WINDOW_TEXTS") : ""))
                break;
            std::printf("start %d: the display refused the program; starting it again\n", attempt);
            std::fflush(stdout);
        }
        return p;
    }

    static constexpr int kStartAttempts = 3;

    // Whether the program ended at its start with the display refused
    // (its own line, or the toolkit's), reaped; waits until it wrote its
    // window texts or ended.
    static bool RefusedByTheDisplay(Process& p, const fs::path& texts) {
        const auto ended = [&p] {
            siginfo_t info{};
            return waitid(P_PID, id_t(p.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == p.pid;
        };
        // Past the toolkit's start: the window texts are written, or (an
        // installed program, without them) a window of the process exists.
        const auto started = [&] {
            std::error_code ec;
            if (!texts.empty()) return fs::exists(texts, ec);
            return !Capture("xdotool search --pid " + std::to_string(p.pid) + " 2>/dev/null | head -1").empty();
        };
        WaitUntil([&] { return ended() || started(); }, 60s, [] { return std::string("a slow start"); });
        if (!ended()) return false;
        const std::string err = ReadFile(p.stderrFile);
        if (err.find("Unable to initialize GTK") == std::string::npos &&
            err.find("cannot open the display") == std::string::npos)
            return false;
        waitpid(p.pid, nullptr, 0);
        return true;
    }

    void Spawn(Process& p, const std::vector<std::string>& args, const fs::path& cwd,
               const std::map<std::string, std::string>& env, const fs::path& program) {
        p.pid = fork();
        if (p.pid == 0) {
            if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
            setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
            setenv("XDG_RUNTIME_DIR", (root_ / "runtime").c_str(), 1);
            unsetenv("LUMORA_CONFIG_FILE");
            setenv("NO_AT_BRIDGE", "1", 1);
            // The toolkit's caches live until the process ends (a
            // sanitizer build would report them as leaks at exit). An abort
            // (the guard's below) is reported with its stack. The options
            // the test run was given (the freed-memory fill) stay.
            const char* asan = getenv("ASAN_OPTIONS");
            const std::string options =
                (asan && *asan ? std::string(asan) + ":" : std::string()) + "detect_leaks=0:handle_abort=1";
            setenv("ASAN_OPTIONS", options.c_str(), 1);
            // A nested loop begun inside a toolkit callback ends the
            // program: the journey fails where it happened.
            setenv("LUMORA_NESTED_LOOP_GUARD", "abort", 1);
            for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
            FILE* err = fopen(p.stderrFile.c_str(), "w");
            if (err) dup2(fileno(err), 2);
            const std::string exe = program.empty() ? JourneyProgram().string() : program.string();
            std::vector<char*> argv{const_cast<char*>(exe.c_str())};
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(exe.c_str(), argv.data());
            _exit(127);
        }
    }

    // A copy of the program's folder that lacks the file named, as an
    // installation that lost it (hard links where the file system allows);
    // its program is started with ProgramFolderEnvironment.
    fs::path ProgramFolderWithout(const std::string& missing) const {
        const fs::path copy = root_ / "program" / missing;
        fs::create_directories(copy);
        for (const auto& entry : fs::directory_iterator(BinDir())) {
            if (entry.path().filename() == missing || entry.is_directory()) continue;
            std::error_code ec;
            fs::create_hard_link(entry.path(), copy / entry.path().filename(), ec);
            if (ec) fs::copy_file(entry.path(), copy / entry.path().filename());
        }
        if (fs::exists(BinDir() / "PlugIns"))
            fs::copy(BinDir() / "PlugIns", copy / "PlugIns", fs::copy_options::recursive);
        return copy;
    }
    static std::map<std::string, std::string> ProgramFolderEnvironment(const fs::path& copy) {
        return {{"LUMORA_PROGRAM_DIR", copy.string()},
                {"LUMORA_SYSTEM_DIR", (BuildDir() / "share" / "lumora" / "system").string()}};
    }

    // Starts the program on the sample folder and waits until its frame
    // names the folder: the frame's window id, or "" when it does not come
    // (the test has then failed).
    std::string StartOnSampleFolder(Process& p) {
        p = Start({sample_.string()});
        const std::string frame = FindWindow("^Zyn Lumora");
        if (frame.empty()) {
            ADD_FAILURE() << "no frame: " << ReadFile(p.stderrFile);
            return "";
        }
        if (!WaitForName(frame, "Zyn Lumora - Sample Folder")) {
            ADD_FAILURE() << "the frame reads " << WindowName(frame);
            return "";
        }
        return frame;
    }

    // Where every thread of the running program stands, in the kernel and
    // in its own code. The debugger only where no thread told (a program that does not
    // listen): it stops every thread before it reads any, and waits as long
    // as a share holds one of them.
    static std::string ThreadsOf(const Process& p) {
        const std::string pid = std::to_string(p.pid);
        const std::string kernel = "the threads of the program " + pid + " in the kernel:\n" +
                                   Capture("for t in /proc/" + pid +
                                           "/task/*; do echo \"$t $(cat $t/comm) $(cat $t/wchan)\"; "
                                           "head -4 $t/stack 2>/dev/null; done");
        const std::string told = OwnStacksOf(p);
        if (told.find("end of stack of thread ") != std::string::npos)
            return kernel + "\nthe threads of the program " + pid + " as they tell it:\n" + told;
        return kernel + "\nthe threads of the program " + pid + ":\n" +
               Capture("timeout -s KILL 60 gdb -nx -batch -p " + pid +
                       " -ex 'thread apply all bt 40' 2>/dev/null | grep '^#\\|^Thread'");
    }
    // Each thread's stack as the program tells it on a signal (the
    // program's StackReport): every thread that can run tells at once, one
    // held in the kernel (a share's request) when it comes out. Each frame
    // with the function and line its file gives for it.
    static std::string OwnStacksOf(const Process& p) {
        if (p.pid <= 0 || p.stacksFile.empty()) return "(no program)\n";
        std::error_code ec;
        const uintmax_t from = fs::exists(p.stacksFile) ? fs::file_size(p.stacksFile, ec) : 0;
        std::vector<long> threads;
        for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(p.pid) + "/task", ec))
            threads.push_back(std::atol(entry.path().filename().c_str()));
        for (const long thread : threads) ::syscall(SYS_tgkill, p.pid, thread, lumora::StackReport::kSignal);
        static const std::string kEnd = "end of stack of thread ";
        std::string said;
        size_t told = 0;
        const auto end = std::chrono::steady_clock::now() + 5s;
        for (;;) {
            const std::string all = ReadFile(p.stacksFile);
            said = all.size() > from ? all.substr(size_t(from)) : std::string();
            told = 0;
            for (size_t at = said.find(kEnd); at != std::string::npos; at = said.find(kEnd, at + 1)) ++told;
            if (told >= threads.size() || std::chrono::steady_clock::now() > end) break;
            std::this_thread::sleep_for(50ms);
        }
        return Symbolized(said, p.pid) + (told < threads.size() ? std::to_string(threads.size() - told) +
                                                                      " thread(s) did not tell: held in the kernel\n"
                                                                : std::string());
    }
    // The exit status, or -1 when the process still runs after the time.
    static int WaitExit(Process& p, std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + Scaled(limit);
        for (;;) {
            int status = 0;
            const pid_t r = waitpid(p.pid, &status, WNOHANG);
            if (r == p.pid) {
                p.pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            if (std::chrono::steady_clock::now() > end) return -1;
            std::this_thread::sleep_for(20ms);
        }
    }

    // The visible window whose name matches, waiting up to the time; "" when
    // none appears. The pattern is read as xdotool's search reads it (an
    // extended expression, whatever the case), and the id is as it prints it.
    // The looks are the test's own (DisplayWindows): a wait looks twenty
    // times a second, and a search process each time took a good part of a
    // core from the program on a small machine.
    static std::string FindWindow(const std::string& namePattern, int seconds = 15) {
        std::string found;
        WaitUntil([&] { return !(found = FirstVisible(namePattern)).empty(); }, std::chrono::seconds(seconds));
        return found;
    }
    static std::string WindowName(const std::string& id) {
        DisplayWindows display;
        return display.NameOf(std::strtoul(id.c_str(), nullptr, 10));
    }
    // Waits until the window's name matches exactly.
    static bool WaitForName(const std::string& id, const std::string& name, int seconds = 10) {
        std::string last;
        return WaitUntil([&] { return (last = WindowName(id)) == name; }, std::chrono::seconds(seconds),
                         [&] { return "the window's name \"" + last + "\", not \"" + name + "\""; });
    }
    // The names of the visible windows, one a line.
    static std::string VisibleWindowNames() {
        DisplayWindows display;
        std::string names;
        for (const unsigned long id : display.Matching(std::regex("."))) {
            if (!names.empty()) names += '\n';
            names += display.NameOf(id);
        }
        return names;
    }
    static bool IsVisible(const std::string& namePattern) { return !FirstVisible(namePattern).empty(); }
    // The first visible window whose name matches, as FindWindow reads the
    // pattern; "" when none.
    static std::string FirstVisible(const std::string& namePattern) {
        const std::regex pattern(namePattern, std::regex::extended | std::regex::icase);
        DisplayWindows display;
        const std::vector<unsigned long> ids = display.Matching(pattern, 1);
        return ids.empty() ? std::string() : std::to_string(ids.front());
    }

    // A value of the settings file's section.
    std::string Setting(const std::string& section, const std::string& name) const {
        std::istringstream in(ReadFile(SettingsFile()));
        std::string line, current;
        while (std::getline(in, line)) {
            if (!line.empty() && line.front() == '[') {
                current = line.substr(1, line.find(']') - 1);
                continue;
            }
            const size_t eq = line.find('=');
            if (eq == std::string::npos || current != section) continue;
            std::string key = line.substr(0, eq);
            // The writer escapes spaces in names.
            std::string plain;
            for (size_t i = 0; i < key.size(); ++i) {
                if (key[i] == '\\' && i + 1 < key.size()) ++i;
                plain += key[i];
            }
            if (plain == name) return line.substr(eq + 1);
        }
        return "";
    }
    std::string Section(const std::string& name) const {
        std::string escaped;
        for (char c : name) {
            if (c == ' ')
                escaped += "\\ ";
            else
                escaped += c;
        }
        return escaped;
    }

    static std::string xvfbDisplay() { return display_; }

    inline static pid_t xvfb_ = -1;
    inline static pid_t openbox_ = -1;
    // The window texts of the test's starts, in their order.
    inline static std::vector<fs::path> textsFiles_;
    // Those of the last start that wrote any (a later start that hands its
    // paths over to the first writes none).
public:
    static fs::path CurrentTexts() {
        for (auto it = textsFiles_.rbegin(); it != textsFiles_.rend(); ++it)
            if (fs::exists(*it)) return *it;
        return {};
    }

protected:
    inline static std::string display_;
    fs::path out_, root_, sample_;
    int gaveUp_ = 0;
    // How many waits that give up in one journey show the programs' threads.
    static constexpr int kStackedWaits = 3;
    std::vector<Process> started_;
};

// A later start hands over within five seconds; a sanitizer build starts
// its processes several times slower.
constexpr std::chrono::seconds kHandOver = kSanitized ? 25s : 5s;
// How long the window may keep a ping waiting, in the journeys that bound
// it. Under a sanitizer the program runs several times slower, and its
// speed is the plain program's to show: there only a window that stops
// answering fails.
constexpr int kPingPatience = kSanitized ? 10000 : 250;

// A picture of the whole display. With a settle time, once the display has
// stopped changing: looked at until two looks apart by kStillLook agree, for
// up to ten times that time (at least ten seconds), so a drawing under way is
// waited for as long as it takes on a loaded machine and a finished one
// hardly at all. The looks and the picture are the test's own
// (DisplayWindows); import writes it where the display's pixels are of a
// kind that has not been seen here. The pictures leave out their time of
// making, so that two of the same display are the same bytes.
inline constexpr auto kStillLook = 300ms;
// Waits until the display stands still (the program has drawn what it was
// asked to) and gives its pixels then, the last ones seen when it did not.
// The connection lasts the wait: one held longer would outlive the
// journey's server, whose end would leave it broken.
inline std::vector<unsigned char> StillPixels(DisplayWindows& screen, std::chrono::milliseconds settle) {
    const auto end = std::chrono::steady_clock::now() + Scaled(std::max<std::chrono::milliseconds>(10 * settle, 10s));
    std::vector<unsigned char> last = screen.ScreenPixels(), now;
    while (std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(kStillLook);
        screen.ScreenPixels(now);
        const bool still = !now.empty() && now == last;
        std::swap(last, now);
        if (still) break;
    }
    return last;
}
// Waits until the display stands still, as Shoot does before its picture.
inline void WaitStill(std::chrono::milliseconds settle = 300ms) {
    DisplayWindows screen;
    StillPixels(screen, settle);
}
inline void Shoot(const fs::path& png, std::chrono::milliseconds settle = 0ms) {
    {
        DisplayWindows screen;
        if (screen.WritePng(settle > 0ms ? StillPixels(screen, settle) : screen.ScreenPixels(), png.string())) return;
    }
    const std::string look = "import -define png:exclude-chunks=date,time -window root '" + png.string() + "'";
    ASSERT_EQ(std::system(look.c_str()), 0) << png;
}

// Whether the file is there and no longer open in the process (written
// and closed).
inline bool WrittenAndClosed(pid_t pid, const fs::path& file) {
    std::error_code ec;
    if (!fs::exists(file, ec)) return false;
    const fs::path wanted = fs::weakly_canonical(file, ec);
    for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        std::error_code gone;
        if (fs::read_symlink(fd.path(), gone) == wanted) return false;
    }
    return true;
}

// The whole screen's picture has content: many colours, not one flat fill.
inline int ColourCount(const fs::path& png) {
    return std::atoi(Capture("identify -format %k '" + png.string() + "'").c_str());
}

// Writes a folder of twenty pictures: twelve raw files of several kinds of
// our own container (RAW01.ZYR ...) and eight finished JPEG pictures
// (JPEG01.JPG ...).
inline void WriteTwentyPictures(const fs::path& folder) {
    fs::create_directories(folder);
    const std::string zyr = (BinDir() / "zyrwrite").string();
    const char* variants[] = {"--tag-word 0", "--tag-word 1 --order MM", "--tag-word 0 --mono", "--tag-word 1"};
    for (int i = 0; i < 12; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "RAW%02d.ZYR", i + 1);
        const std::string command =
            zyr + " --sample '" + (folder / name).string() + "' --settings-data " + variants[i % 4] + " >/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    const char* pictures[] = {"plasma:red-blue", "gradient:orange-navy", "plasma:green-yellow", "gradient:white-black"};
    for (int i = 0; i < 8; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "JPEG%02d.JPG", i + 1);
        const std::string command = "convert -size 320x240 -seed " + std::to_string(i + 1) + " " + pictures[i % 4] +
                                    " -quality 85 '" + (folder / name).string() + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
}
