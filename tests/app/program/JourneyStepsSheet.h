// The first steps of a photographer's day through the program, each a
// step of its own so that one journey can run them in turn: the contact
// sheet of a folder of twenty pictures (twenty slides in name order with
// their thumbnails; a rubber band over the first row; a click on one slide;
// a picture copied into the folder coming and going; the zoom commands and
// the strip toggle), then a raw file's preview (opened through File > Open,
// opened again into the same window, zoomed, fitted, Faster and Better,
// cropped, and the close-up window). Screenshots go to the test's output
// folder.
#pragma once

#include "ProgramFixture.h"
#include "ShotPixels.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <thread>
#include <utility>

namespace journey {

struct SvRgb {
    int r = 0, g = 0, b = 0;
};

inline int SvDistance(const SvRgb& a, const SvRgb& b) {
    return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}

// The mean colour of a picture file, or of a box (w, h, x, y) of it. A
// whole file's is read once for as long as the file stays as it was (the
// sheet's pictures are compared with their slides again and again while
// the journey waits for the sheet).
inline SvRgb SvMean(const fs::path& png, int w = 0, int h = 0, int x = 0, int y = 0) {
    struct Seen {
        fs::file_time_type time;
        uintmax_t size = 0;
        SvRgb mean;
    };
    static std::map<fs::path, Seen> wholeFiles;
    std::error_code error;
    const fs::file_time_type time = fs::last_write_time(png, error);
    const uintmax_t size = error ? 0 : fs::file_size(png, error);
    if (w == 0 && !error)
        if (const auto seen = wholeFiles.find(png);
            seen != wholeFiles.end() && seen->second.time == time && seen->second.size == size)
            return seen->second.mean;
    const std::string crop = w > 0 ? "-crop " + std::to_string(w) + "x" + std::to_string(h) + "+" + std::to_string(x) +
                                         "+" + std::to_string(y) + " +repage "
                                   : "";
    const std::string text =
        Capture("convert '" + png.string() + "' " + crop +
                "-resize '1x1!' -format '%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]' info:");
    SvRgb c;
    std::sscanf(text.c_str(), "%d %d %d", &c.r, &c.g, &c.b);
    if (w == 0 && !error) wholeFiles[png] = {time, size, c};
    return c;
}

// The pixels of one screen row from x0 to x1, as grey levels of pure greys
// and -1 for coloured pixels.
inline std::vector<int> SvRow(const fs::path& png, int y, int x0, int x1) {
    return ShotPixels(png).Greys(x0, y, x1 - x0, 1);
}

// The slides met along a screen row: each run of the mount's grey (192)
// that follows the sheet's grey (152).
inline int SvColumns(const fs::path& png, int y, int x0, int x1) {
    const std::vector<int> row = SvRow(png, y, x0, x1);
    int columns = 0;
    for (size_t i = 1; i < row.size(); ++i)
        if (row[i - 1] == 152 && row[i] != 152) ++columns;
    return columns;
}

inline int SvCount(const fs::path& png, const std::string& colour, int w, int h, int x, int y) {
    return ShotPixels(png).Count(colour, x, y, w, h);
}

inline void SvRun(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

inline void SvMenu(const std::string& frame, const std::string& keys) {
    std::system(("xdotool windowfocus --sync " + frame + " key --delay 200 " + keys).c_str());
}

} // namespace journey

class DayJourney : public ProgramTest {
protected:
    // A View menu command by its mnemonic.
    static void ViewMenu(const std::string& frame, const std::string& key) {
        EXPECT_TRUE(OpenMenu(frame, "key alt+v", "View"));
        Keys("key " + key);
    }
    // Opens the file through File > Open.
    static bool OpenFile(const std::string& frame, const fs::path& file) {
        KeysTo(frame, "key ctrl+o");
        const std::string open = FindWindow("^Open Zyn Lumora", 5);
        if (open.empty()) return false;
        // The tree has the focus first; Tab leads to the name field.
        KeysTo(open, "key Tab ctrl+a");
        KeysTo(open, "type '" + file.string() + "'");
        KeysTo(open, "key Return");
        return true;
    }
    // The pointer moved to a point, and a click of the button there (none
    // for 0), then a moment for the window under it to take the keyboard.
    static void Mouse(int x, int y, int button = 0) {
        if (button == 0)
            DesktopPointer::MoveTo(x, y);
        else
            DesktopPointer::Click(x, y, button);
        std::this_thread::sleep_for(300ms);
    }

    // Writes the twenty pictures into a folder of that name and opens it.
    void OpenTwenty(const std::string& name) {
        WriteTwentyPictures(root_ / name);
        OpenSheet(name);
    }

    // Opens the folder of that name (with the environment's additions): the
    // frame names the folder, and the sheet's top edge is found below the
    // bars. What is to watch the frame is started once the frame names the
    // folder.
    void OpenSheet(const std::string& name, const std::map<std::string, std::string>& env = {},
                   const std::function<void()>& frameShown = {}) {
        using namespace journey;
        folder_ = root_ / name;
        if (const auto texts = env.find("LUMORA_WINDOW_TEXTS"); texts != env.end()) texts_ = texts->second;
        proc_ = Start({folder_.string()}, {}, env);
        frame_ = FindWindow("^Zyn Lumora");
        ASSERT_FALSE(frame_.empty()) << ReadFile(proc_.stderrFile);
        ASSERT_TRUE(WaitForName(frame_, "Zyn Lumora - " + name)) << WindowName(frame_);
        if (frameShown) frameShown();
        // The window manager places the frame where it sees fit; at the
        // screen's top-left corner the floating bars, at the screen's right
        // edge, leave the sheet uncovered.
        std::system(("xdotool windowmove --sync " + frame_ + " 0 0 >/dev/null 2>&1").c_str());
        const std::optional<WindowBox> box = WindowGeometry(frame_);
        ASSERT_TRUE(box);
        box_ = *box;
        left_ = box_.x;
        // The canvas starts where the sheet's grey begins below the bars; the
        // sheet is looked at until its first row shows the thumbnails the
        // watcher reads after it opens.
        opened_ = out_ / "sheetview-opened.png";
        WaitUntil(
            [&] {
                Shoot(opened_, 100ms);
                const std::vector<int> column = Column(opened_, box_.x + 5, box_.y + 40, 210);
                top_ = -1;
                for (size_t y = 0; y + 3 < column.size() && top_ < 0; ++y)
                    if (column[y] == 152 && column[y + 3] == 152) top_ = box_.y + 40 + int(y);
                return top_ > 0 && FirstRowShown();
            },
            30s);
        ASSERT_GT(top_, 0) << "no sheet found";
    }

    // The screen column's grey levels (-1 where coloured) from a point down.
    static std::vector<int> Column(const fs::path& png, int x, int y, int length) {
        return ShotPixels(png).Greys(x, y, 1, length);
    }

    // Whether the first row holds the first six JPEG pictures in name order.
    bool FirstRowShown() const {
        using namespace journey;
        for (int i = 0; i < 6; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "JPEG%02d.JPG", i + 1);
            const auto [cx, cy] = SlideCentre(i);
            if (SvDistance(SvMean(opened_, 60, 40, cx - 30, cy - 20), SvMean(folder_ / name)) >= 60) return false;
        }
        return true;
    }

    // The centre of a slide at 100 % with the strip (six columns).
    std::pair<int, int> SlideCentre(int index, int cell = 188, int height = 220) const {
        return {left_ + 10 + cell * (index % 6) + (cell - 10) / 2,
                top_ + 10 + height * (index / 6) + (height - 10) / 2};
    }

    // The first row holds the JPEG pictures' first six in name order (their
    // thumbnails carry the pictures' colours).
    void SheetInNameOrder() {
        using namespace journey;
        for (int i = 0; i < 6; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "JPEG%02d.JPG", i + 1);
            const auto [cx, cy] = SlideCentre(i);
            EXPECT_LT(SvDistance(SvMean(opened_, 60, 40, cx - 30, cy - 20), SvMean(folder_ / name)), 60) << name;
        }
        EXPECT_EQ(SvColumns(opened_, top_ + 14, left_, left_ + box_.width - 30), 6);
    }

    // A band from the background right of the first row to the left of its
    // bottom edge: the six slides become selected (red frames), the last
    // one reached focused (yellow).
    // The band waits until the sheet has drawn the thumbnails it is still
    // reading (the display stands still), so that the frames looked at
    // below are the band's and not a repaint's in between; a band dragged
    // while the program is held is the step after the next.
    void BandOverFirstRow() {
        using namespace journey;
        WaitStill(700ms);
        DragBandOverFirstRow();
        EXPECT_TRUE(WaitForSelected(6)) << "the band selected other than the first row";
        // The counts pane is written before the sheet repaints its frames,
        // and on a loaded machine the display may stand still in between:
        // looked at again until the frames are there, or the wait gives up.
        const fs::path banded = out_ / "sheetview-band-first-row.png";
        const auto end = std::chrono::steady_clock::now() + Scaled(10s);
        do Shoot(banded, 700ms);
        while (SvCount(banded, "#FF0000", 6 * 188, 220, left_, top_) <= 1000 && std::chrono::steady_clock::now() < end);
        EXPECT_GT(SvCount(banded, "#FF0000", 6 * 188, 220, left_, top_), 1000) << "no red frames on the first row";
        EXPECT_GT(SvCount(banded, "#FFFF00", 188, 220, left_ + 5 * 188, top_), 200)
            << "the band's last slide holds the focus";
        EXPECT_LT(SvCount(banded, "#FF0000", 6 * 188, 220, left_, top_ + 220), 50) << "the second row stays unselected";
    }

    // The same band dragged while the program is held (as a long paint or
    // a render holds it): the press, the motions and the release all reach
    // it at once afterwards, and the band still takes the first row.
    void BandOverFirstRowWhileHeld() {
        using namespace journey;
        WaitStill(700ms);
        // Held for a few tenths of a second: the whole day's check that no
        // event holds the program for a second counts a stop inside one.
        ASSERT_EQ(kill(proc_.pid, SIGSTOP), 0);
        DragBandOverFirstRow(4, "");
        kill(proc_.pid, SIGCONT);
        EXPECT_TRUE(WaitForSelected(6)) << "the band dragged while the program was held selected other than the "
                                           "first row";
        Shoot(out_ / "sheetview-band-while-held.png", 700ms);
    }

    // From the background right of the first row to the left of its bottom
    // edge, in steps as a hand drags (each followed by the pause).
    void DragBandOverFirstRow(int steps = 10, const std::string& pause = " sleep 0.05") const {
        using namespace journey;
        const int bandX = left_ + 10 + 6 * 188 + 20, bandY = top_ + 4;
        DesktopPointer::Press(bandX, bandY);
        for (int step = 1; step <= steps; ++step)
            SvRun("xdotool mousemove " + std::to_string(bandX - step * (bandX - left_ - 4) / steps) + " " +
                  std::to_string(bandY + step * 222 / steps) + pause);
        DesktopPointer::Release(left_ + 4, bandY + 222);
    }

    // A click on the eighth slide selects it alone.
    void ClickEighth() {
        using namespace journey;
        const auto [cx, cy] = SlideCentre(7);
        DesktopPointer::Click(cx, cy);
        const fs::path clicked = out_ / "sheetview-click-eighth.png";
        Shoot(clicked, 700ms);
        EXPECT_GT(SvCount(clicked, "#FFFF00", 188, 220, left_ + 10 + 188, top_ + 220), 200);
        EXPECT_LT(SvCount(clicked, "#FF0000", 6 * 188, 440, left_, top_), 50);
    }

    // A picture copied into the folder takes the first place (its name
    // sorts first) within six seconds, and leaves when deleted.
    void CopiedInAndDeleted() {
        using namespace journey;
        SvRun("convert -size 320x240 xc:'#00C000' -quality 90 '" + (root_ / "AAA.JPG").string() + "'");
        fs::copy_file(root_ / "AAA.JPG", folder_ / "AAA.JPG");
        // Named copies: a lambda may not capture a structured binding in clang 14.
        const auto centre = SlideCentre(0);
        const int fx = centre.first, fy = centre.second;
        const fs::path added = out_ / "sheetview-copied-in.png";
        const bool appeared = WaitUntil(
            [&] {
                Shoot(added);
                return SvDistance(SvMean(added, 60, 40, fx - 30, fy - 20), SvRgb{0, 192, 0}) < 60;
            },
            6s);
        EXPECT_TRUE(appeared) << "the copied picture did not show as the first slide";
        fs::remove(folder_ / "AAA.JPG");
        const fs::path removed = out_ / "sheetview-deleted.png";
        const bool leftAgain = WaitUntil(
            [&] {
                Shoot(removed);
                return SvDistance(SvMean(removed, 60, 40, fx - 30, fy - 20), SvMean(folder_ / "JPEG01.JPG")) < 60;
            },
            6s);
        EXPECT_TRUE(leftAgain) << "the deleted picture's slide stayed";
    }

    // Zoom 50 % and 200 % from the View menu, then the strip hidden and
    // shown again, back at 100 %. From the menu's last item (the strip
    // toggle) up: Review Selection, By Date, By Name, Crop Mode, then 200 %,
    // 100 % and 50 % (the preview's zoom items around them are greyed in a
    // sheet, and the keys pass over them).
    void ZoomsAndStrip() {
        using namespace journey;
        SvMenu(frame_, "alt+v End Up Up Up Up Up Up Up Return");
        const fs::path half = out_ / "sheetview-zoom-50.png";
        Shoot(half, 700ms);
        const int halfColumns = SvColumns(half, top_ + 14, left_, left_ + box_.width - 30);
        // Six cells of 188 fit the window, so eleven to thirteen of 99 do,
        // and three of 366.
        EXPECT_GE(halfColumns, 11);
        EXPECT_LE(halfColumns, 13);
        SvMenu(frame_, "alt+v End Up Up Up Up Up Return");
        const fs::path twice = out_ / "sheetview-zoom-200.png";
        Shoot(twice, 1000ms);
        EXPECT_EQ(SvColumns(twice, top_ + 14, left_, left_ + box_.width - 30), 3);
        SvMenu(frame_, "alt+v End Up Up Up Up Up Up Return"); // 100 % again
        SvMenu(frame_, "alt+v End Return");                   // strip hidden
        const fs::path stripless = out_ / "sheetview-strip-hidden.png";
        Shoot(stripless, 700ms);
        // Without the strip a row is 188 high: between the rows (sheet y
        // 188 to 198) lies the sheet's grey where a row with the strip
        // still showed its mount.
        EXPECT_EQ(SvRow(stripless, top_ + 192, left_ + 40, left_ + 41).at(0), 152);
        EXPECT_NE(SvRow(opened_, top_ + 192, left_ + 40, left_ + 41).at(0), 152);
        SvMenu(frame_, "alt+v End Return"); // strip shown
        const fs::path stripped = out_ / "sheetview-strip-shown.png";
        Shoot(stripped, 700ms);
        EXPECT_NE(SvRow(stripped, top_ + 192, left_ + 40, left_ + 41).at(0), 152);
    }

    // A raw file of 1600 x 1200 written into the sheet's folder, opened
    // through File > Open: its preview comes fitted, named after the file;
    // opened again, the same window comes forward and no second one.
    void PreviewOpens(const std::string& rawName) {
        raw_ = folder_ / rawName;
        ASSERT_EQ(std::system(((BinDir() / "zyrwrite").string() + " --sample '" + raw_.string() +
                               "' --sensor 1600x1200 --settings-data >/dev/null")
                                  .c_str()),
                  0);
        Shoot(out_ / "preview-0-sheet.png", 2000ms);
        ASSERT_TRUE(OpenFile(frame_, raw_));
        ASSERT_TRUE(WaitForName(frame_, "Zyn Lumora - " + rawName, 20)) << WindowName(frame_);
        Shoot(out_ / "preview-1-opened.png", 1500ms);
        EXPECT_GT(ColourCount(out_ / "preview-1-opened.png"), 200);

        // The same file again: the same window comes forward, no second one.
        ASSERT_TRUE(OpenFile(frame_, raw_));
        // Once the open dialog is gone and the display stands still.
        EXPECT_TRUE(WaitUntil([&] { return !IsVisible("^Open Zyn Lumora"); }));
        Shoot(out_ / "preview-2-again.png", 500ms);
        EXPECT_EQ(WindowName(frame_), "Zyn Lumora - " + rawName);
    }

    // The preview zooms in twice, fits, and changes its quality to Faster
    // and back to Better (the caller's watchdog sees the program answer
    // throughout).
    void PreviewZoomsAndQuality() {
        ViewMenu(frame_, "z");
        ViewMenu(frame_, "z");
        Shoot(out_ / "preview-3-zoomed.png", 800ms);
        ViewMenu(frame_, "t");
        Shoot(out_ / "preview-4-fitted.png", 800ms);
        ViewMenu(frame_, "f");
        Shoot(out_ / "preview-5-faster.png", 1500ms);
        ViewMenu(frame_, "b");
        Shoot(out_ / "preview-6-better.png", 2500ms);
    }

    // The crop tool from the picture's context menu and a drag over the
    // picture: the frame shows the crop, so do the bar and the slide; the
    // close-up tool of the Image Controls bar on the picture opens the
    // close-up window there.
    void PreviewCropsAndClosesUp() {
        // The crop tool from the picture's context menu, then a drag over the
        // picture: the frame shows the crop, so do the bar and the slide.
        const std::optional<WindowBox> box = WindowGeometry(frame_);
        ASSERT_TRUE(box);
        ASSERT_FALSE(texts_.empty()) << "the step reads the status bar through the window texts";
        const int cx = box->x + box->width / 2 - 100, cy = box->y + box->height / 2;
        const auto pane = [this] { return WindowText(texts_, "status 4 | "); };
        // With the crop tool the colour pane over the picture shows the crop's
        // size. The menu's Tools shares its key with Tag: the key selects one
        // of the two, Right opens the one selected; Crop has a key of its own.
        // Each key waits for the menu it is meant for.
        bool cropTool = false;
        for (const char* picks : {"t", "t t", "t t t"}) {
            Mouse(cx, cy, 3);
            if (WaitUntil([&] { return ContextMenuOpen(texts_) && PopupHoldsKeys(texts_); }, 5s)) {
                Shoot(out_ / "preview-7a-context-menu.png", 100ms);
                Keys(std::string("key --delay 150 ") + picks + " Right");
                if (WaitUntil([&] { return ContextMenuOpen(texts_, "/Tools") && PopupHoldsKeys(texts_); }, 3s))
                    Keys("key c");
            }
            Keys("key Escape"); // a menu left open when the keys missed
            Mouse(cx - 300, cy - 200);
            Mouse(cx - 250, cy - 150);
            if ((cropTool = WaitUntil([&] { return pane().rfind("width: ", 0) == 0; }, 3s))) break;
        }
        ASSERT_TRUE(cropTool) << "no crop tool: the pane reads " << pane();
        const fs::path uncropped = out_ / "preview-7b-crop-tool.png";
        Shoot(uncropped, 100ms);
        // The drag from the top-left corner to the bottom-right one, at the
        // pace of a hand; what it made is read once the program has taken
        // its release.
        const int x0 = cx - 250, y0 = cy - 150, x1 = cx + 150, y1 = cy + 100;
        std::vector<std::pair<int, int>> drag;
        for (int step = 0; step <= 10; ++step)
            drag.emplace_back(x0 + step * (x1 - x0) / 10, y0 + step * (y1 - y0) / 10);
        ASSERT_TRUE(DragInProgram(texts_, drag)) << "the program did not take the drag";
        const fs::path cropped = out_ / "preview-7-cropped.png";
        Shoot(cropped, 100ms);
        // The pane shows the crop's size in image pixels: the drag's over the
        // zoom the zoom pane shows.
        const double zoom = std::atof(WindowText(texts_, "status 1 | ").c_str()) / 100;
        int width = 0, height = 0;
        EXPECT_EQ(std::sscanf(pane().c_str(), "width: %d, height: %d", &width, &height), 2) << pane();
        std::printf("crop of %d x %d drawn at %.0f %%\n", width, height, zoom * 100);
        EXPECT_NEAR(width, (x1 - x0) / std::max(zoom, 0.01), 0.05 * (x1 - x0) / std::max(zoom, 0.01)) << pane();
        EXPECT_NEAR(height, (y1 - y0) / std::max(zoom, 0.01), 0.05 * (y1 - y0) / std::max(zoom, 0.01)) << pane();
        // The frame is drawn along the drag (its lines invert the picture)
        // and the picture inside it is left as it was.
        const auto changed = [&](int w, int h, int x, int y) {
            return std::atoi(Capture("compare -metric AE \\( '" + uncropped.string() + "' -crop " + std::to_string(w) +
                                     "x" + std::to_string(h) + "+" + std::to_string(x) + "+" + std::to_string(y) +
                                     " +repage \\) \\( '" + cropped.string() + "' -crop " + std::to_string(w) + "x" +
                                     std::to_string(h) + "+" + std::to_string(x) + "+" + std::to_string(y) +
                                     " +repage \\) null: 2>&1")
                                 .c_str());
        };
        const int along = x1 - x0 - 40, down = y1 - y0 - 40;
        EXPECT_GT(changed(along, 7, x0 + 20, y0 - 3), along * 9 / 10) << "no top edge";
        EXPECT_GT(changed(along, 7, x0 + 20, y1 - 4), along * 9 / 10) << "no bottom edge";
        EXPECT_GT(changed(7, down, x0 - 3, y0 + 20), down * 9 / 10) << "no left edge";
        EXPECT_GT(changed(7, down, x1 - 4, y0 + 20), down * 9 / 10) << "no right edge";
        EXPECT_EQ(changed(along, down, x0 + 20, y0 + 20), 0) << "the picture inside the crop changed";
        // Hide the two bars over the Image Controls bar's tools.
        ViewMenu(frame_, "o");
        ViewMenu(frame_, "i");
        Shoot(out_ / "preview-8-tools.png", 800ms);

        // The close-up tool of the Image Controls bar (its fourth tool), then a
        // click on the picture: the close-up window opens there.
        const std::string controls = FindWindow("^Image Controls$", 5);
        ASSERT_FALSE(controls.empty());
        const std::optional<WindowBox> bar = WindowGeometry(controls);
        ASSERT_TRUE(bar);
        Mouse(bar->x + 124, bar->y + 36, 1);
        Mouse(cx + 100, cy + 50, 1);
        EXPECT_FALSE(FindWindow("^Close-up: " + raw_.filename().string() + "$", 10).empty());
        Shoot(out_ / "preview-9-closeup.png", 1500ms);

        // The sheet's slide shows the crop too.
        Mouse(box->x + 50, box->y + 80, 1);
        Shoot(out_ / "preview-10-slide.png", 1500ms);
    }

    // Closes the program through its frame, answering No where it asks to
    // save a changed preview: it ends cleanly.
    void CloseProgram() {
        ASSERT_EQ(std::system((BinDir() / "wmdelete").string().append(" " + frame_).c_str()), 0);
        int status = -1;
        for (int i = 0; i < 10 && (status = WaitExit(proc_, 3s)) == -1; ++i) {
            const std::string question =
                Capture("xdotool search --onlyvisible --name '^Zyn Lumora$' 2>/dev/null | head -1");
            if (question.empty()) continue;
            Shoot(out_ / ("close-question-" + std::to_string(i) + ".png"));
            KeysTo(question, "key alt+n");
        }
        EXPECT_EQ(status, 0) << ReadFile(proc_.stderrFile);
    }

    fs::path folder_, opened_, raw_;
    fs::path texts_; // the program's window texts, when the journey asked for them
    Process proc_;
    std::string frame_;
    WindowBox box_;
    int top_ = -1, left_ = 0;
};
