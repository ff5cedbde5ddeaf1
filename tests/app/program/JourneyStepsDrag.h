// Steps of journeys that drag slides between sheets under a window manager
// (openbox): the program started with its window texts written, the places
// of the notebook's pages and of slides on the screen, a frame's two sheets
// put side by side, and drags of the desktop's protocol by the pointer.
#pragma once

#include "ProgramFixture.h"

#include <cstdio>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>

namespace journey {

class SheetsJourney : public ProgramTest {
protected:
    static void SetUpTestSuite() {
        ProgramTest::SetUpTestSuite();
        if (!display_.empty()) StartWindowManager("openbox");
    }

    // Starts the program on the folder with its window texts written, the
    // desktop's trash and documents inside the test's folder, and the
    // further environment given; the frame.
    std::string StartOn(const fs::path& folder, const std::map<std::string, std::string>& extraEnv = {}) {
        texts_ = out_ / ("texts-" + std::to_string(started_.size()) + ".txt");
        std::map<std::string, std::string> env = extraEnv;
        env["LUMORA_WINDOW_TEXTS"] = texts_.string();
        env["XDG_DATA_HOME"] = (root_ / "data").string();
        env["HOME"] = root_.string();
        proc_ = Start({folder.string()}, {}, env);
        // A sanitizer build on a loaded machine starts slowly.
        const std::string frame = FindWindow("^Zyn Lumora - ", 180);
        if (frame.empty()) {
            ADD_FAILURE() << "no frame: " << ReadFile(proc_.stderrFile);
            return "";
        }
        if (!WaitForName(frame, "Zyn Lumora - " + folder.filename().string(), 120))
            ADD_FAILURE() << "the frame reads " << WindowName(frame);
        return frame;
    }

    // The folder handed over by a later start, as a file manager's
    // double-click does: whether that start ended well.
    bool HandOver(const fs::path& folder) {
        Process later = Start({folder.string()}, {},
                              {{"LUMORA_WINDOW_TEXTS", texts_.string()},
                               {"XDG_DATA_HOME", (root_ / "data").string()},
                               {"HOME", root_.string()}});
        const int status = WaitExit(later, kHandOver);
        EXPECT_EQ(status, 0) << ReadFile(later.stderrFile);
        return status == 0;
    }

    static void Click(int x, int y, const std::string& modifiers = "") {
        DesktopPointer::Click(x, y, 1, modifiers);
        std::this_thread::sleep_for(kInputPause);
    }
    int TabCount() const {
        std::istringstream in(ReadFile(texts_));
        int tabs = 0;
        for (std::string line; std::getline(in, line);)
            if (line.rfind("tab ", 0) == 0) ++tabs;
        return tabs;
    }
    // Waits until the counts pane shows so many selected.
    bool WaitForSelected(int count) const {
        const std::string selected = ",  " + std::to_string(count) + " selected";
        return WaitUntil([&] { return WindowText(texts_, "status 2 | ").find(selected) != std::string::npos; }, 30s);
    }
    // Waits until the counts pane shows so many slides, laid out.
    bool WaitForSlides(int count) const {
        const std::string counts = std::to_string(count) + " images,";
        return WaitUntil(
            [&] { return WindowText(texts_, "status 2 | ").rfind(counts, 0) == 0 && SlidesLaidOut(texts_) >= count; },
            90s);
    }
    // Where a tab of the frame's notebook and its document's window lie on
    // the screen, as the window texts place them.
    struct PagePlace {
        WindowBox tab, window;
        bool shown = false;
    };
    std::optional<PagePlace> Page(int index) const {
        const std::string line = WindowText(texts_, "page " + std::to_string(index) + " | ");
        PagePlace place;
        if (std::sscanf(line.c_str(), "tab %d,%d,%d,%d | window %d,%d,%d,%d", &place.tab.x, &place.tab.y,
                        &place.tab.width, &place.tab.height, &place.window.x, &place.window.y, &place.window.width,
                        &place.window.height) != 8)
            return std::nullopt;
        place.shown = line.find("(shown)") != std::string::npos;
        return place;
    }
    // The middle of a slide's picture in the first row of a sheet's window
    // at 100 %.
    static std::pair<int, int> SlideIn(const WindowBox& sheet, int index) {
        return {sheet.x + 10 + 89 + 188 * index, sheet.y + 10 + 90};
    }
    // The pointer brought over the point in steps, as a hand brings it (each
    // step lets the window under it answer the drag), and the button let go
    // there.
    static void DropAt(int x, int y) {
        for (const int off : {60, 30, 10, 0}) {
            DesktopPointer::MoveTo(x - off, y - off / 2);
            std::this_thread::sleep_for(kInputPause);
        }
        DesktopPointer::MoveTo(x + 2, y + 1);
        std::this_thread::sleep_for(2 * kInputPause);
        DesktopPointer::Release(x, y);
        std::this_thread::sleep_for(kInputPause);
    }
    // The frame's second page dragged by its tab to the frame's right edge
    // until the notebook splits: whether both sheets then show side by
    // side, the first on the left.
    bool SplitBesideEachOther(const std::string& frame) const {
        for (int attempt = 0; attempt < 3; ++attempt) {
            std::optional<PagePlace> tab;
            if (!WaitUntil([&] { return (tab = Page(1)).has_value(); }, 10s)) return false;
            const std::optional<WindowBox> box = WindowGeometry(frame);
            if (!box) return false;
            const int tx = tab->tab.x + tab->tab.width / 2, ty = tab->tab.y + tab->tab.height / 2;
            const int ex = box->x + box->width - 12, ey = tab->window.y + tab->window.height / 2;
            DesktopPointer::Press(tx, ty);
            std::this_thread::sleep_for(kInputPause);
            for (int step = 1; step <= 8; ++step) {
                DesktopPointer::MoveTo(tx + (ex - tx) * step / 8, ty + (ey - ty) * step / 8);
                std::this_thread::sleep_for(kInputPause);
            }
            DesktopPointer::Release(ex, ey);
            if (WaitUntil(
                    [&] {
                        const std::optional<PagePlace> a = Page(0), b = Page(1);
                        return a && b && a->shown && b->shown && b->window.x > a->window.x;
                    },
                    10s))
                return true;
        }
        return false;
    }

    fs::path texts_;
    Process proc_;
};

} // namespace journey
