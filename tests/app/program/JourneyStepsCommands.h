// The photographer's steps of the command journeys, one function each, so
// that a test can run them alone or chain them with other journeys in one
// start of the program:
//   J2b  a double-click on a raw slide opens its preview, a second one comes
//        back to the same tab, Open Selected Images opens a preview per slide;
//   J3   exposure from the Image Controls bar's slider, Tungsten from the
//        Image menu, a click balance on a grey card with a colour cast, a turn,
//        Copy Settings and Paste Settings onto two other slides;
//   J4   Undo and Redo of J3's steps, each named by the Edit menu first, with
//        the selection each step saved.
// The program writes the texts of its windows (status panes, menu items,
// bar controls, document tabs) to a file the steps read (LUMORA_WINDOW_TEXTS);
// everything else is read from screenshots.
#pragma once

#include "ProgramFixture.h"
#include "DisplayWindows.h"
#include "ShotPixels.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// The fixture's keys and clicks, for the steps outside the fixture.
struct JourneyInput : ProgramTest {
    using ProgramTest::ClickAt;
    using ProgramTest::ClickControl;
    using ProgramTest::Keys;
    using ProgramTest::KeysTo;
    using ProgramTest::OpenMenu;
    using ProgramTest::WaitForName;
    using ProgramTest::WindowName;
    using ProgramTest::FindWindow;
};

// The folder of the command journeys: the twelve raw and eight JPEG pictures
// and a grey card (RAW00.ZYR) whose red is a fifth too strong and blue a
// fifth too weak. By name the card is the ninth slide, the first raw one.
inline void WriteCommandsJourneyFolder(const fs::path& folder) {
    WriteTwentyPictures(folder);
    const std::string command = (BinDir() / "zyrwrite").string() + " --sample '" + (folder / "RAW00.ZYR").string() +
                                "' --settings-data --tag-word 0 --grey-cast 1.2,0.8 --sensor 320x240 --thumb 160x120"
                                " >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

struct CommandsJourney {
    std::string frame;
    fs::path folder;
    fs::path texts; // the program's window texts
    fs::path shots; // the screenshots, numbered in order
    WindowBox box;
    int sheetTop = 0; // the screen row where the sheet's canvas begins
    int shotNumber = 0;
    // Slides by their place in the sheet (name order).
    static constexpr int kGreyCard = 8, kRaw01 = 9, kRaw02 = 10, kRaw05 = 13, kRaw06 = 14;
    static constexpr int kCell = 188, kRowHeight = 220;
    int images = 21; // the sheet's count of images
    // What the steps saw, for the later steps.
    std::string exposureBefore; // the bar's exposure text before J3
    std::string balanceBefore;  // the bar's balance before the click balance
};

// ---------------------------------------------------------------------------
// Reading the program.

inline std::vector<std::string> CjLines(const CommandsJourney& j) {
    std::vector<std::string> lines;
    std::istringstream in(ReadFile(j.texts));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

inline bool CjMenuOpen(const CommandsJourney& j, const std::string& path) { return MenuOpen(j.texts, path); }

// The text of the first line that starts with the prefix (without it).
inline std::string CjText(const CommandsJourney& j, const std::string& prefix) { return WindowText(j.texts, prefix); }

inline std::string CjStatus(const CommandsJourney& j, int pane) {
    return CjText(j, "status " + std::to_string(pane) + " | ");
}
// The panes: 1 zoom, 2 counts (or quality), 3 position, 4 colour.
inline std::string CjCounts(const CommandsJourney& j) { return CjStatus(j, 2); }
inline std::string CjColour(const CommandsJourney& j) { return CjStatus(j, 4); }
// The counts pane's text with the sheet's images and so many selected.
inline std::string CjCountsOf(const CommandsJourney& j, int selected) {
    return std::to_string(j.images) + " images,  " + std::to_string(selected) + " selected";
}
// The sheet's tab: its folder's name.
inline std::string CjSheetTab(const CommandsJourney& j) { return j.folder.filename().string(); }

// A control of the Image Controls bar by its id: its text (the fields after
// it, its place and state, cut off).
inline std::string CjBar(const CommandsJourney& j, int id) {
    const std::string rest = CjText(j, "control Image Controls | " + std::to_string(id) + " | ");
    const size_t bar = rest.rfind(" | ");
    return bar == std::string::npos ? rest : rest.substr(0, bar);
}
inline std::optional<WindowBox> CjBarBox(const CommandsJourney& j, int id) {
    const std::optional<TextPlace> at = PlaceAtEnd(CjText(j, "control Image Controls | " + std::to_string(id) + " | "));
    if (!at) return std::nullopt;
    return at->box;
}
constexpr int kCjExposureSlider = 1009, kCjExposureText = 1038, kCjBalance = 1173, kCjLighting = 1174;
// The limit of a step that waits for an open preview to render a change at
// the Better quality: the longest of the day's steps on a starved machine
// (scaled like every limit).
constexpr int kCjRenderSeconds = 30;

inline std::vector<std::string> CjTabs(const CommandsJourney& j) {
    std::vector<std::string> tabs;
    for (const std::string& line : CjLines(j))
        if (line.rfind("tab ", 0) == 0) tabs.push_back(line.substr(line.find(" | ") + 3));
    return tabs;
}

// Waits until the condition holds on the window texts (up to the time).
inline bool CjWaitFor(const std::function<bool()>& condition, int seconds = 10) {
    return WaitUntil(condition, std::chrono::seconds(seconds));
}
// The same for what may not come, the step going on either way (TryUntil).
inline bool CjTry(const std::function<bool()>& condition, int seconds) {
    return TryUntil(condition, std::chrono::seconds(seconds));
}

// Opens a menu of the frame by its keys, asked for again while it does not
// open; whether it opened.
inline bool CjOpenMenu(CommandsJourney& j, const std::string& keys, const std::string& path) {
    return JourneyInput::OpenMenu(j.frame, keys, path, j.texts);
}

// The red, green and blue of the colour pane ("r: %d,  g: %d,  b: %d").
struct CjRgb {
    int r = -1, g = -1, b = -1;
};
inline std::optional<CjRgb> CjParseColour(const std::string& text) {
    CjRgb c;
    if (std::sscanf(text.c_str(), "r: %d,  g: %d,  b: %d", &c.r, &c.g, &c.b) != 3) return std::nullopt;
    return c;
}
// Whether the three are within a share of each other.
inline bool CjNeutral(const CjRgb& c, double share) {
    const int high = std::max({c.r, c.g, c.b}), low = std::min({c.r, c.g, c.b});
    return high > 0 && (high - low) <= share * high;
}

// The pixels of a screenshot.
inline CjRgb CjPixel(const fs::path& png, int x, int y) {
    CjRgb c;
    const ShotPixels::Box box = ShotPixels(png).Crop(x, y, 1, 1);
    if (box.rgb.size() == 3) c = {box.rgb[0], box.rgb[1], box.rgb[2]};
    return c;
}
// How many pixels of a box have the colour (#RRGGBB).
inline int CjCount(const fs::path& png, const std::string& colour, int x, int y, int w, int h) {
    return ShotPixels(png).Count(colour, x, y, w, h);
}
// Whether two boxes of two screenshots have the same pixels.
inline bool CjSamePixels(const fs::path& a, int ax, int ay, const fs::path& b, int bx, int by, int w, int h) {
    const ShotPixels::Box one = ShotPixels(a).Crop(ax, ay, w, h), other = ShotPixels(b).Crop(bx, by, w, h);
    return !one.rgb.empty() && one.width == other.width && one.height == other.height && one.rgb == other.rgb;
}

// ---------------------------------------------------------------------------
// The sheet's geometry: cells of 188 x 220 from the canvas's top-left corner
// plus ten; the slide's picture is centred 89 right of the cell's left and
// 105 below its top (a 160 x 120 thumbnail drawn from (9, 45)).

struct CjPoint {
    int x = 0, y = 0;
};
inline CjPoint CjSlideTopLeft(const CommandsJourney& j, int index) {
    return {j.box.x + 10 + CommandsJourney::kCell * (index % 6),
            j.sheetTop + 10 + CommandsJourney::kRowHeight * (index / 6)};
}
inline CjPoint CjPictureCentre(const CommandsJourney& j, int index) {
    const CjPoint c = CjSlideTopLeft(j, index);
    return {c.x + 89, c.y + 105};
}

inline fs::path CjShoot(CommandsJourney& j, const std::string& name, std::chrono::milliseconds settle = 300ms) {
    char number[16];
    std::snprintf(number, sizeof number, "%02d", ++j.shotNumber);
    const fs::path png = j.shots / (std::string("commands-") + number + "-" + name + ".png");
    Shoot(png, settle);
    return png;
}

inline void CjMouse(int x, int y) { DesktopPointer::MoveTo(x, y); }

// Points at a picture from a point outside it (where the panes empty) and
// waits until the panes answer for the new point: the position at once, the
// colour when the window's reader has sampled the picture's file (after a
// render under way, if one is). On a loaded machine a window brought
// forward a moment ago may not have had the pointer's move yet, so the move
// is made again when no position came.
inline void CjHover(const CommandsJourney& j, int x, int y, int outsideX, int outsideY) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        CjMouse(outsideX, outsideY);
        CjTry([&] { return CjStatus(j, 3).empty() && CjStatus(j, 4).empty(); }, 3);
        CjMouse(x, y);
        if (CjTry([&] { return !CjStatus(j, 3).empty(); }, 3)) {
            CjWaitFor([&] { return !CjStatus(j, 4).empty(); }, 30);
            return;
        }
    }
}

// The pixels of a screenshot's row (or column) from a point on, as one
// grey level per pixel or -1 where the pixel is coloured.
inline std::vector<int> CjLine(const fs::path& png, int x, int y, int length, bool column) {
    return column ? ShotPixels(png).Greys(x, y, 1, length) : ShotPixels(png).Greys(x, y, length, 1);
}

// Whether a slide's picture is taller than wide: its extent across the
// mount's grey (192) through the middle, down and across.
inline bool CjPortrait(const CommandsJourney& j, const fs::path& png, int index) {
    const CjPoint c = CjPictureCentre(j, index);
    const auto extent = [](const std::vector<int>& line) {
        return int(std::count_if(line.begin(), line.end(), [](int v) { return v != 192; }));
    };
    const int across = extent(CjLine(png, c.x - 84, c.y, 168, false));
    const int down = extent(CjLine(png, c.x, c.y - 84, 168, true));
    return down > across;
}

// The Edit menu opened from the menu bar: its Undo and Redo items' texts as
// the menu shows them, then closed. A screenshot shows the open menu.
struct CjUndoItems {
    std::string undo, redo;
};
inline CjUndoItems CjEditMenuItems(const CommandsJourney& j) {
    CjUndoItems items;
    for (const std::string& line : CjLines(j)) {
        if (line.rfind("menu Edit | ", 0) != 0) continue;
        const std::string label = line.substr(12);
        if (items.undo.empty() && label.find("Ctrl+Z") != std::string::npos) items.undo = label;
        if (items.redo.empty() && label.find("Ctrl+Y") != std::string::npos) items.redo = label;
    }
    return items;
}
// The menu's items are brought up to date when it opens; the texts follow
// within the program's next tick, so the expected item is waited for.
inline CjUndoItems CjEditMenu(CommandsJourney& j, const std::string& shot,
                              const std::function<bool(const CjUndoItems&)>& expected) {
    EXPECT_TRUE(CjOpenMenu(j, "key alt+e", "Edit")) << "the Edit menu did not open";
    CjTry([&] { return expected(CjEditMenuItems(j)); }, 3);
    const CjUndoItems items = CjEditMenuItems(j);
    CjShoot(j, shot, 100ms);
    JourneyInput::Keys("key Escape");
    EXPECT_TRUE(CjWaitFor([&] { return !CjMenuOpen(j, "Edit"); })) << "the Edit menu stays open";
    return items;
}

// Brings a document's tab to the front through Window > Next, as often as
// it takes.
inline bool CjActivateTab(CommandsJourney& j, const std::string& title) {
    const auto active = [&] {
        for (const std::string& tab : CjTabs(j))
            if (tab.rfind(title, 0) == 0) return tab.find("(active)") != std::string::npos;
        return false;
    };
    // Next goes right, Previous left; the shorter way round.
    const std::vector<std::string> tabs = CjTabs(j);
    int from = -1, to = -1;
    for (size_t i = 0; i < tabs.size(); ++i) {
        if (tabs[i].find("(active)") != std::string::npos) from = int(i);
        if (tabs[i].rfind(title, 0) == 0) to = int(i);
    }
    if (to < 0) return false;
    const int count = int(tabs.size());
    const int forward = from < 0 ? 1 : (to - from + count) % count;
    const std::string key = forward <= count - forward ? "n" : "p";
    // Each press is waited for until the active tab moves (a tab on the way
    // to the one wanted never becomes it).
    const auto current = [&] {
        const std::vector<std::string> now = CjTabs(j);
        for (size_t i = 0; i < now.size(); ++i)
            if (now[i].find("(active)") != std::string::npos) return int(i);
        return -1;
    };
    for (int tries = 0; tries < count && !active(); ++tries) {
        const int before = current();
        JourneyInput::KeysTo(j.frame, "key alt+w");
        JourneyInput::Keys("key " + key);
        CjTry([&] { return active() || current() != before; }, 2);
    }
    return active();
}

inline void CjClickSlide(const CommandsJourney& j, int index, bool ctrl = false) {
    const CjPoint c = CjPictureCentre(j, index);
    // The program reads the clicks in order however late; the steps wait
    // for the selection they make.
    DesktopPointer::Click(c.x, c.y, 1, ctrl ? "ctrl" : "");
}

// The Image Controls bar's tools: selection first, click balance third.
inline void CjChooseTool(const CommandsJourney& j, int place) {
    const std::string bar = JourneyInput::FindWindow("^Image Controls$", 5);
    const std::optional<WindowBox> box = WindowGeometry(bar);
    ASSERT_TRUE(box) << "no Image Controls bar";
    // The first click may only bring the bar forward; a second one on a
    // chosen tool keeps it chosen.
    for (int i = 0; i < 2; ++i) {
        DesktopPointer::Click(box->x + 12 + 37 * place, box->y + 36);
    }
    (void)j;
}
constexpr int kCjSelectionTool = 0, kCjClickBalanceTool = 2;

// The colour pane over the middle of a slide's picture.
inline std::optional<CjRgb> CjSlideColour(const CommandsJourney& j, int index) {
    const CjPoint c = CjPictureCentre(j, index);
    // The mount left of the picture lies outside it, turned or not.
    CjHover(j, c.x, c.y, c.x - 86, c.y);
    return CjParseColour(CjColour(j));
}

// The colour and position panes over the middle of the open preview of the
// grey card (its tab is brought forward and the sheet's again afterwards):
// the image point there is the picture's middle, turned or not.
struct CjPreviewReading {
    std::optional<CjRgb> colour;
    std::optional<CjPoint> middle;
    bool Portrait() const { return middle && middle->x < middle->y; }
};
inline CjPreviewReading CjReadPreview(CommandsJourney& j, const std::string& shot = "") {
    CjPreviewReading reading;
    if (!CjActivateTab(j, "RAW00.ZYR")) {
        ADD_FAILURE() << "no preview tab of the grey card";
        return reading;
    }
    // The grey left of the fitted picture lies outside it, turned or not.
    CjHover(j, j.box.x + j.box.width / 2, j.box.y + j.box.height / 2 + 30, j.box.x + 20, j.box.y + j.box.height / 2);
    reading.colour = CjParseColour(CjColour(j));
    CjPoint p;
    if (std::sscanf(CjStatus(j, 3).c_str(), "x: %d,  y: %d", &p.x, &p.y) == 2) reading.middle = p;
    if (!shot.empty()) CjShoot(j, shot, 500ms);
    EXPECT_TRUE(CjActivateTab(j, CjSheetTab(j)));
    return reading;
}
inline std::optional<CjRgb> CjPreviewColour(CommandsJourney& j, const std::string& shot = "") {
    return CjReadPreview(j, shot).colour;
}

inline void CjExpectSameColour(const std::optional<CjRgb>& slide, const std::optional<CjRgb>& preview,
                               const std::string& when) {
    ASSERT_TRUE(slide && preview) << when;
    EXPECT_EQ(slide->r, preview->r) << when;
    EXPECT_EQ(slide->g, preview->g) << when;
    EXPECT_EQ(slide->b, preview->b) << when;
}

// The open preview of the grey card follows its slide: the same colour over
// the patch, and turned when the slide's picture is.
inline void CjExpectPreviewFollows(CommandsJourney& j, const std::optional<CjRgb>& slideColour,
                                   const fs::path& sheetShot, const std::string& when, const std::string& shot = "") {
    const CjPreviewReading preview = CjReadPreview(j, shot);
    CjExpectSameColour(slideColour, preview.colour, when);
    ASSERT_TRUE(preview.middle) << when;
    EXPECT_EQ(preview.Portrait(), CjPortrait(j, sheetShot, CommandsJourney::kGreyCard)) << when;
}

// The box of a slide's exposure text in its strip.
struct CjBox {
    int x, y, w, h;
};
inline CjBox CjExposureTextBox(const CommandsJourney& j, int index) {
    const CjPoint c = CjSlideTopLeft(j, index);
    return {c.x + 80, c.y + 2, 40, 16};
}
inline bool CjSameExposureText(const CommandsJourney& j, const fs::path& a, int ia, const fs::path& b, int ib) {
    const CjBox x = CjExposureTextBox(j, ia), y = CjExposureTextBox(j, ib);
    return CjSamePixels(a, x.x, x.y, b, y.x, y.y, x.w, x.h);
}

// A while the program left a ping unanswered: from the ping's sending, for
// as long as the answer took (ms on the steady clock).
struct CjStall {
    double startMs = 0, waitMs = 0;
};
inline double CjNowMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The watchdog: pings the frame in runs of five seconds until stopped and
// keeps the longest wait for an answer, and every wait over slowMs (a
// second unless given) with its time. A ping never answered ends its run; it is kept as a wait until
// the run ended (the summary alone, counting the pings answered before it,
// would not show it).
class CjPinger {
public:
    explicit CjPinger(const std::string& window, int slowMs = 1000)
        : thread_([this, window, slowMs] {
              while (!stop_) {
                  const std::string out =
                      Capture((BinDir() / "wmping").string() + " " + window + " 5 " + std::to_string(slowMs));
                  const double ended = CjNowMs();
                  std::istringstream lines(out);
                  bool summary = false;
                  for (std::string line; std::getline(lines, line);) {
                      long sent = 0, answered = 0;
                      double start = 0, wait = 0, longest = -1;
                      if (std::sscanf(line.c_str(), "slow %lf %lf", &start, &wait) == 2) {
                          const std::lock_guard<std::mutex> lock(mutex_);
                          stalls_.push_back({start, wait});
                      } else if (std::sscanf(line.c_str(), "unanswered %lf", &start) == 1) {
                          const std::lock_guard<std::mutex> lock(mutex_);
                          stalls_.push_back({start, ended - start});
                      } else if (std::sscanf(line.c_str(), "pings %ld answered %ld longest-ms %lf", &sent, &answered,
                                             &longest) == 3) {
                          summary = true;
                          answered_ += answered;
                          longest_ = std::max(longest_.load(), longest);
                      }
                  }
                  if (!summary) failed_ = true;
              }
          }) {}
    // The longest wait answered in ms; -1 when wmping could not run.
    double Stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        return failed_ || answered_ == 0 ? -1 : longest_.load();
    }
    // The waits over slowMs (after Stop).
    std::vector<CjStall> Stalls() {
        const std::lock_guard<std::mutex> lock(mutex_);
        return stalls_;
    }
    ~CjPinger() { Stop(); }

private:
    std::atomic<bool> stop_{false}, failed_{false};
    std::atomic<long> answered_{0};
    std::atomic<double> longest_{0};
    std::mutex mutex_;
    std::vector<CjStall> stalls_;
    std::thread thread_;
};

// Watches for the program's progress windows (by their titles) from a
// thread of its own, every tenth of a second, and keeps the times each was
// seen up.
class CjProgressWatch {
public:
    CjProgressWatch()
        : thread_([this] {
              // The thread's own connection: a display is used by one thread.
              DisplayWindows windows;
              const std::regex titles(kProgressCaptions, std::regex::extended);
              while (!stop_) {
                  const double at = CjNowMs();
                  const std::string title = windows.FirstMatching(titles);
                  const bool up = !title.empty();
                  {
                      const std::lock_guard<std::mutex> lock(mutex_);
                      if (up && (!wasUp_ || shown_.empty())) {
                          shown_.push_back({at, at});
                          titles_.push_back(title);
                      }
                      if (up) shown_.back().second = CjNowMs();
                  }
                  wasUp_ = up;
                  std::this_thread::sleep_for(100ms);
              }
          }) {}
    ~CjProgressWatch() { Stop(); }
    void Stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    // The part of a stall in ms during which no progress window was up. A
    // window is counted up from the look before the one that first saw it
    // to the look after the last one that saw it.
    double Unexcused(const CjStall& stall) {
        const std::lock_guard<std::mutex> lock(mutex_);
        double from = stall.startMs, left = 0;
        const double to = stall.startMs + stall.waitMs;
        for (const auto& [a, b] : shown_) {
            const double upFrom = a - kLook, upTo = b + kLook;
            if (upTo <= from || upFrom >= to) continue;
            left += std::max(0.0, upFrom - from);
            from = std::max(from, upTo);
        }
        return left + std::max(0.0, to - from);
    }
    int Count() {
        const std::lock_guard<std::mutex> lock(mutex_);
        return int(shown_.size());
    }
    // The title of each window seen, in turn.
    std::vector<std::string> Titles() {
        const std::lock_guard<std::mutex> lock(mutex_);
        return titles_;
    }

private:
    static constexpr double kLook = 250;
    std::atomic<bool> stop_{false};
    bool wasUp_ = false;
    std::mutex mutex_;
    std::vector<std::pair<double, double>> shown_;
    std::vector<std::string> titles_;
    std::thread thread_;
};

// ---------------------------------------------------------------------------
// The steps.

// The sheet is filled: the canvas's top edge is found below the bars, and
// the Image Info and Output Histogram bars are hidden (they float over the
// Image Controls bar's slider and tools), by the View menu unless an earlier
// step has hidden them.
inline void CjSheetShown(CommandsJourney& j, bool barsShown = true) {
    ASSERT_TRUE(CjWaitFor(
        [&] {
            return CjCounts(j).rfind(std::to_string(j.images) + " images", 0) == 0 &&
                   SlidesLaidOut(j.texts) >= j.images;
        },
        20))
        << CjCounts(j) << ", " << SlidesLaidOut(j.texts) << " slides laid out";
    const std::optional<WindowBox> box = WindowGeometry(j.frame);
    ASSERT_TRUE(box);
    j.box = *box;
    if (barsShown) {
        EXPECT_TRUE(CjOpenMenu(j, "key alt+v", "View"));
        JourneyInput::Keys("key o");
        EXPECT_TRUE(CjOpenMenu(j, "key alt+v", "View"));
        JourneyInput::Keys("key i");
    }
    ASSERT_TRUE(CjWaitFor(
        [&] { return CjText(j, "window Image Info").empty() && CjText(j, "window Output Histogram").empty(); }, 5))
        << "the bars over the Image Controls stay";
    // The thumbnails are read by the watcher after the sheet opens: the
    // picture is taken once the display stands still.
    const fs::path sheet = CjShoot(j, "sheet", 1500ms);
    const std::vector<int> column = CjLine(sheet, j.box.x + 5, j.box.y + 40, 210, true);
    for (size_t y = 0; y + 3 < column.size() && j.sheetTop == 0; ++y)
        if (column[y] == 152 && column[y + 3] == 152) j.sheetTop = j.box.y + 40 + int(y);
    ASSERT_GT(j.sheetTop, 0) << "no sheet found";
}

// J2b.1: a double-click on the grey card's slide opens its preview in a tab
// of its own named after the file.
inline void J2bDoubleClickOpensPreview(CommandsJourney& j) {
    const CjPoint c = CjPictureCentre(j, CommandsJourney::kGreyCard);
    DesktopPointer::DoubleClick(c.x, c.y);
    ASSERT_TRUE(JourneyInput::WaitForName(j.frame, "Zyn Lumora - RAW00.ZYR", 20)) << JourneyInput::WindowName(j.frame);
    // The texts follow the title within the program's next tick.
    const std::vector<std::string> tabs{CjSheetTab(j), "RAW00.ZYR (active)"};
    EXPECT_TRUE(CjWaitFor([&] { return CjTabs(j) == tabs; }, 5)) << CjTabs(j).size() << " tabs";
    CjShoot(j, "j2b-preview-opened", 800ms);
}

// J2b.2: back on the sheet, a second double-click on the same slide brings
// the same preview forward: no second tab.
inline void J2bSecondDoubleClickActivatesIt(CommandsJourney& j) {
    ASSERT_TRUE(CjActivateTab(j, CjSheetTab(j)));
    ASSERT_TRUE(JourneyInput::WaitForName(j.frame, "Zyn Lumora - " + CjSheetTab(j)));
    const CjPoint c = CjPictureCentre(j, CommandsJourney::kGreyCard);
    DesktopPointer::DoubleClick(c.x, c.y);
    ASSERT_TRUE(JourneyInput::WaitForName(j.frame, "Zyn Lumora - RAW00.ZYR", 20)) << JourneyInput::WindowName(j.frame);
    const std::vector<std::string> tabs{CjSheetTab(j), "RAW00.ZYR (active)"};
    EXPECT_TRUE(CjWaitFor([&] { return CjTabs(j) == tabs; }, 5)) << CjTabs(j).size() << " tabs";
    // No second tab comes later either: none once the display stands still.
    CjShoot(j, "j2b-same-preview-again", 500ms);
    EXPECT_EQ(CjTabs(j), tabs);
}

// J2b.3: two slides selected (a click and a Ctrl+click), Open Selected
// Images (Ctrl+Shift+O) opens a preview for each.
inline void J2bOpenSelectedImages(CommandsJourney& j) {
    ASSERT_TRUE(CjActivateTab(j, CjSheetTab(j)));
    CjClickSlide(j, CommandsJourney::kRaw05);
    CjClickSlide(j, CommandsJourney::kRaw06, true);
    ASSERT_TRUE(CjWaitFor([&] { return CjCounts(j) == CjCountsOf(j, 2); }, 5)) << CjCounts(j);
    JourneyInput::KeysTo(j.frame, "key ctrl+shift+o");
    ASSERT_TRUE(CjWaitFor([&] { return CjTabs(j).size() == 4; }, 20)) << CjTabs(j).size();
    const std::vector<std::string> tabs = CjTabs(j);
    EXPECT_EQ(tabs[0], CjSheetTab(j));
    EXPECT_EQ(tabs[1], "RAW00.ZYR");
    std::vector<std::string> opened{tabs[2], tabs[3]};
    for (std::string& t : opened) t = t.substr(0, t.find(' '));
    std::sort(opened.begin(), opened.end());
    EXPECT_EQ(opened, (std::vector<std::string>{"RAW05.ZYR", "RAW06.ZYR"}));
    CjShoot(j, "j2b-open-selected", 800ms);
    ASSERT_TRUE(CjActivateTab(j, CjSheetTab(j)));
}

// J3.1: a click selects the grey card alone; the bar shows its settings.
inline void J3SelectGreyCard(CommandsJourney& j) {
    CjClickSlide(j, CommandsJourney::kGreyCard);
    ASSERT_TRUE(CjWaitFor([&] { return CjCounts(j) == CjCountsOf(j, 1); }, 5)) << CjCounts(j);
    ASSERT_TRUE(CjWaitFor([&] { return CjBar(j, kCjExposureText) == "0.0 EV"; }, 5)) << CjBar(j, kCjExposureText);
    j.exposureBefore = CjBar(j, kCjExposureText);
    j.balanceBefore = CjBar(j, kCjBalance);
    CjShoot(j, "j3-grey-card-selected");
}

// J3.2: the exposure slider dragged to +1.0 in one movement (one change,
// one undo step): the knob is taken at its place for 0.0 and moved while
// the bar's text is watched, and let go at "+1.0 EV".
inline void J3ExposurePlusOne(CommandsJourney& j) {
    const std::optional<WindowBox> slider = CjBarBox(j, kCjExposureSlider);
    ASSERT_TRUE(slider) << "no exposure slider";
    int x = slider->x + slider->width / 2;
    const int y = slider->y + slider->height / 2;
    DesktopPointer::Press(x, y);
    // A quick first movement starts the drag (a long press without one
    // would switch the toolkit's slider to fine steps).
    for (int dx = 4; dx <= 16; dx += 4) CjMouse(x - dx, y);
    x -= 16;
    bool reached = false;
    for (int i = 0; i < 80 && !reached; ++i) {
        std::this_thread::sleep_for(150ms);
        const std::string text = CjBar(j, kCjExposureText);
        reached = text == "+1.0 EV";
        if (reached) break;
        const double value = std::atof(text.c_str());
        x += value < 1.0 ? 1 : -1;
        CjMouse(x, y);
    }
    DesktopPointer::Release(x, y);
    ASSERT_TRUE(reached) << CjBar(j, kCjExposureText);
    // The change goes to the image when the program takes the release,
    // which a loaded machine may do well after it was sent: the grey card's
    // open preview is then marked changed at once and renders the change
    // under a progress window, which holds the frame disabled and would
    // drop the next step's keys. The step ends once the texts show the mark
    // and no progress window.
    const auto tabChanged = [&] {
        const std::vector<std::string> tabs = CjTabs(j);
        return std::any_of(tabs.begin(), tabs.end(),
                           [](const std::string& t) { return t.rfind("RAW00.ZYR*", 0) == 0; });
    };
    EXPECT_TRUE(CjWaitFor([&] { return tabChanged() && !ProgressWindowInTexts(j.texts); }, kCjRenderSeconds))
        << "the grey card's preview did not take the change";
    // The release changes nothing: the bar still reads it once the display
    // stands still.
    const fs::path shot = CjShoot(j, "j3-exposure-plus-one", 500ms);
    EXPECT_EQ(CjBar(j, kCjExposureText), "+1.0 EV");
    // The slide's strip reads +1.0 where it read 0.0.
    EXPECT_FALSE(CjSameExposureText(j, shot, CommandsJourney::kGreyCard, shot, CommandsJourney::kRaw01))
        << "the grey card's strip still reads what the others do";
}

// J3.3: Image > Lighting > Tungsten; the Edit menu now offers to undo it.
inline void J3Tungsten(CommandsJourney& j) {
    ASSERT_TRUE(CjOpenMenu(j, "key alt+i", "Image")) << "the Image menu did not open";
    JourneyInput::Keys("key l");
    ASSERT_TRUE(CjWaitFor([&] { return CjMenuOpen(j, "Image/Lighting"); })) << "the Lighting menu did not open";
    JourneyInput::Keys("key Down");
    CjShoot(j, "j3-lighting-menu", 100ms);
    JourneyInput::Keys("key Return");
    EXPECT_TRUE(CjWaitFor([&] { return !CjMenuOpen(j, "Image"); })) << "the Image menu stays open";
    // The open preview of the grey card renders the change behind a progress
    // window, which holds the frame disabled and drops the keys sent to it;
    // the bar shows the new light once that is over.
    EXPECT_TRUE(CjWaitFor([&] { return CjBar(j, kCjLighting) == "Tungsten"; }, kCjRenderSeconds))
        << CjBar(j, kCjLighting);
    const std::string undo = "&Undo Lighting\\tCtrl+Z";
    const CjUndoItems items =
        CjEditMenu(j, "j3-tungsten-edit-menu", [&](const CjUndoItems& i) { return i.undo == undo; });
    EXPECT_EQ(items.undo, undo);
}

// J3.4: the click-balance tool on the grey card's patch: the bar shows the
// click balance, and the colour pane over the patch reads a grey (red, green
// and blue within 2 %) where it read the cast.
inline void J3ClickBalance(CommandsJourney& j) {
    const std::optional<CjRgb> cast = CjSlideColour(j, CommandsJourney::kGreyCard);
    ASSERT_TRUE(cast) << CjColour(j);
    EXPECT_GT(cast->r, cast->g);
    EXPECT_GT(cast->g, cast->b);
    CjChooseTool(j, kCjClickBalanceTool);
    const CjPoint c = CjPictureCentre(j, CommandsJourney::kGreyCard);
    DesktopPointer::Click(c.x, c.y);
    EXPECT_TRUE(CjWaitFor([&] { return CjBar(j, kCjBalance) == "Click"; }, 10)) << CjBar(j, kCjBalance);
    WaitStill();
    const std::optional<CjRgb> balanced = CjSlideColour(j, CommandsJourney::kGreyCard);
    ASSERT_TRUE(balanced) << CjColour(j);
    std::printf("grey card: cast r %d g %d b %d, after the click balance r %d g %d b %d\n", cast->r, cast->g, cast->b,
                balanced->r, balanced->g, balanced->b);
    EXPECT_TRUE(CjNeutral(*balanced, 0.02)) << CjColour(j);
    const fs::path shot = CjShoot(j, "j3-click-balanced", 500ms);
    // The slide's picture itself, drawn from the file's 8-bit header image
    // (whose cast is rounded to whole levels): the patch is grey too.
    const CjRgb pixel = CjPixel(shot, c.x, c.y);
    EXPECT_TRUE(CjNeutral(pixel, 0.06)) << pixel.r << " " << pixel.g << " " << pixel.b;
    // The open preview samples the same image.
    CjExpectSameColour(balanced, CjPreviewColour(j, "j3-click-balanced-preview"),
                       "the preview after the click balance");
    CjChooseTool(j, kCjSelectionTool);
}

// J3.5: Rotate 90° CW (Ctrl+R): the slide's picture turns portrait, and so
// does the open preview's (the image point in the window's middle has its x
// and y exchanged).
inline void J3RotateClockwise(CommandsJourney& j) {
    const CjPreviewReading before = CjReadPreview(j, "j3-preview-before-turn");
    ASSERT_TRUE(before.middle);
    EXPECT_FALSE(before.Portrait()) << "a landscape picture";
    CjClickSlide(j, CommandsJourney::kGreyCard);
    JourneyInput::KeysTo(j.frame, "key ctrl+r");
    fs::path shot;
    for (int i = 0; i < 10 && !CjPortrait(j, shot = CjShoot(j, "j3-turned", 500ms), CommandsJourney::kGreyCard); ++i) {
    }
    EXPECT_TRUE(CjPortrait(j, shot, CommandsJourney::kGreyCard)) << "the slide's picture did not turn";
    const CjPreviewReading after = CjReadPreview(j, "j3-preview-turned");
    ASSERT_TRUE(after.middle);
    EXPECT_TRUE(after.Portrait()) << "the preview did not turn";
}

// J3.6: Copy Settings (Ctrl+Shift+C), two other raw slides selected, Paste
// Settings (Ctrl+Shift+V): both show +1.0 and the turn.
inline void J3CopyAndPasteSettings(CommandsJourney& j) {
    JourneyInput::KeysTo(j.frame, "key ctrl+shift+c");
    CjClickSlide(j, CommandsJourney::kRaw01);
    CjClickSlide(j, CommandsJourney::kRaw02, true);
    ASSERT_TRUE(CjWaitFor([&] { return CjCounts(j) == CjCountsOf(j, 2); }, 5)) << CjCounts(j);
    const fs::path before = CjShoot(j, "j3-two-selected");
    EXPECT_FALSE(CjPortrait(j, before, CommandsJourney::kRaw01));
    JourneyInput::KeysTo(j.frame, "key ctrl+shift+v");
    const auto turned = [&](const fs::path& png) {
        return CjPortrait(j, png, CommandsJourney::kRaw01) && CjPortrait(j, png, CommandsJourney::kRaw02);
    };
    fs::path shot;
    for (int i = 0; i < 10 && !turned(shot = CjShoot(j, "j3-pasted", 500ms)); ++i) {
    }
    EXPECT_TRUE(turned(shot)) << "the pasted slides did not turn";
    for (int slide : {CommandsJourney::kRaw01, CommandsJourney::kRaw02})
        EXPECT_TRUE(CjSameExposureText(j, shot, CommandsJourney::kGreyCard, shot, slide))
            << "slide " << slide << " does not read the grey card's +1.0";
    EXPECT_EQ(CjBar(j, kCjExposureText), "+1.0 EV") << "the bar shows the focused pasted slide";
}

// J4: one Undo or Redo, named first by the Edit menu.
inline void CjUndoOrRedo(CommandsJourney& j, bool undo, const std::string& name, const std::string& shot) {
    const std::string label = (undo ? "&Undo " : "&Redo ") + name + (undo ? "\\tCtrl+Z" : "\\tCtrl+Y");
    const CjUndoItems items =
        CjEditMenu(j, shot + "-edit-menu", [&](const CjUndoItems& i) { return (undo ? i.undo : i.redo) == label; });
    EXPECT_EQ(undo ? items.undo : items.redo, label) << "before " << (undo ? "undoing " : "redoing ") << name;
    JourneyInput::KeysTo(j.frame, undo ? "key ctrl+z" : "key ctrl+y");
}

// The grey card alone selected and focused (its yellow frame), as its steps
// saved it.
inline void CjExpectGreyCardSelected(CommandsJourney& j, const fs::path& shot, const std::string& when) {
    EXPECT_EQ(CjCounts(j), CjCountsOf(j, 1)) << when;
    const CjPoint c = CjSlideTopLeft(j, CommandsJourney::kGreyCard);
    EXPECT_GT(CjCount(shot, "#FFFF00", c.x - 5, c.y - 5, 188, 220), 200) << when << ": no focus frame on the grey card";
    for (int other : {CommandsJourney::kRaw01, CommandsJourney::kRaw02}) {
        const CjPoint o = CjSlideTopLeft(j, other);
        EXPECT_LT(CjCount(shot, "#FFFF00", o.x - 5, o.y - 5, 188, 220), 50) << when << ": slide " << other;
        EXPECT_LT(CjCount(shot, "#FF0000", o.x - 5, o.y - 5, 188, 12), 50) << when << ": slide " << other;
    }
}

// J4: Undo takes back the click balance, Tungsten and the exposure in that
// order (the turn and the paste left no step), each restoring the selection
// it saved (the grey card, while the two pasted slides are selected now);
// Redo brings them back. The slide, the bar and the open preview follow.
inline void J4UndoAndRedo(CommandsJourney& j) {
    // Click balance.
    CjUndoOrRedo(j, true, "Click Balance", "j4-1-undo-click-balance");
    ASSERT_TRUE(CjWaitFor([&] { return CjBar(j, kCjBalance) == j.balanceBefore; }, 10)) << CjBar(j, kCjBalance);
    fs::path shot = CjShoot(j, "j4-1-click-balance-undone", 500ms);
    CjExpectGreyCardSelected(j, shot, "after undoing the click balance");
    const std::optional<CjRgb> cast = CjSlideColour(j, CommandsJourney::kGreyCard);
    ASSERT_TRUE(cast);
    EXPECT_FALSE(CjNeutral(*cast, 0.05)) << CjColour(j);
    CjExpectPreviewFollows(j, cast, shot, "the preview after undoing the click balance", "j4-1-preview");

    // Tungsten.
    std::string lighting = CjBar(j, kCjLighting);
    CjUndoOrRedo(j, true, "Lighting", "j4-2-undo-lighting");
    EXPECT_TRUE(CjWaitFor([&] { return CjBar(j, kCjLighting) != lighting; })) << "the lighting stays " << lighting;
    shot = CjShoot(j, "j4-2-lighting-undone", 800ms);
    CjExpectGreyCardSelected(j, shot, "after undoing Tungsten");
    const std::optional<CjRgb> daylight = CjSlideColour(j, CommandsJourney::kGreyCard);
    CjExpectPreviewFollows(j, daylight, shot, "the preview after undoing Tungsten");

    // Exposure.
    CjUndoOrRedo(j, true, "Exposure Compensation", "j4-3-undo-exposure");
    ASSERT_TRUE(CjWaitFor([&] { return CjBar(j, kCjExposureText) == j.exposureBefore; }, 10))
        << CjBar(j, kCjExposureText);
    shot = CjShoot(j, "j4-3-exposure-undone", 500ms);
    CjExpectGreyCardSelected(j, shot, "after undoing the exposure");
    EXPECT_TRUE(CjSameExposureText(j, shot, CommandsJourney::kGreyCard, shot, CommandsJourney::kRaw05))
        << "the grey card's strip does not read 0.0 again";
    const std::optional<CjRgb> plain = CjSlideColour(j, CommandsJourney::kGreyCard);
    ASSERT_TRUE(plain && daylight);
    EXPECT_LT(plain->g, daylight->g) << "one stop darker";
    CjExpectPreviewFollows(j, plain, shot, "the preview after undoing the exposure");
    const std::string cannot = "Can't &Undo\\tCtrl+Z (disabled)";
    const CjUndoItems empty =
        CjEditMenu(j, "j4-4-nothing-to-undo", [&](const CjUndoItems& i) { return i.undo == cannot; });
    EXPECT_EQ(empty.undo, cannot);

    // Redo, from another selection: each step selects the grey card again.
    CjClickSlide(j, CommandsJourney::kRaw02);
    ASSERT_TRUE(CjWaitFor([&] { return CjBar(j, kCjExposureText) == "+1.0 EV"; }, 5)) << "the pasted slide's bar";
    CjUndoOrRedo(j, false, "Exposure Compensation", "j4-5-redo-exposure");
    ASSERT_TRUE(
        CjWaitFor([&] { return CjCounts(j) == CjCountsOf(j, 1) && CjBar(j, kCjExposureText) == "+1.0 EV"; }, 10));
    shot = CjShoot(j, "j4-5-exposure-redone", 500ms);
    CjExpectGreyCardSelected(j, shot, "after redoing the exposure");
    EXPECT_FALSE(CjSameExposureText(j, shot, CommandsJourney::kGreyCard, shot, CommandsJourney::kRaw05));
    const std::optional<CjRgb> brighter = CjSlideColour(j, CommandsJourney::kGreyCard);
    ASSERT_TRUE(brighter);
    EXPECT_EQ(brighter->g, daylight->g);
    CjExpectPreviewFollows(j, brighter, shot, "the preview after redoing the exposure");

    lighting = CjBar(j, kCjLighting);
    CjUndoOrRedo(j, false, "Lighting", "j4-6-redo-lighting");
    EXPECT_TRUE(CjWaitFor([&] { return CjBar(j, kCjLighting) != lighting; })) << "the lighting stays " << lighting;
    shot = CjShoot(j, "j4-6-lighting-redone", 800ms);
    CjExpectGreyCardSelected(j, shot, "after redoing Tungsten");
    const std::optional<CjRgb> tungsten = CjSlideColour(j, CommandsJourney::kGreyCard);
    CjExpectPreviewFollows(j, tungsten, shot, "the preview after redoing Tungsten");

    CjUndoOrRedo(j, false, "Click Balance", "j4-7-redo-click-balance");
    ASSERT_TRUE(CjWaitFor([&] { return CjBar(j, kCjBalance) == "Click"; }, 10)) << CjBar(j, kCjBalance);
    shot = CjShoot(j, "j4-7-click-balance-redone", 500ms);
    CjExpectGreyCardSelected(j, shot, "after redoing the click balance");
    const std::optional<CjRgb> grey = CjSlideColour(j, CommandsJourney::kGreyCard);
    ASSERT_TRUE(grey);
    EXPECT_TRUE(CjNeutral(*grey, 0.02)) << CjColour(j);
    CjExpectPreviewFollows(j, grey, shot, "the preview after redoing the click balance", "j4-7-preview");
    const CjUndoItems last = CjEditMenu(
        j, "j4-8-nothing-to-redo", [](const CjUndoItems& i) { return i.redo == "Can't &Redo\\tCtrl+Y (disabled)"; });
    EXPECT_EQ(last.undo, "&Undo Click Balance\\tCtrl+Z");
    EXPECT_EQ(last.redo, "Can't &Redo\\tCtrl+Y (disabled)");
}
