// The contact sheet's window through the program: twenty slides in name
// order with their thumbnails; a rubber band dragged from the background
// over the first row selects it (the last slide it reached holds the focus
// and fills the bars); a click selects one slide; a picture copied into the
// folder appears at its sorted place and leaves again when deleted; the
// zoom commands and the strip toggle of the View menu lay the sheet out
// anew. A screenshot after each step goes to the shots folder.
#include "ProgramFixture.h"

#include <cstdio>
#include <cstdlib>

namespace {

struct SvRgb {
    int r = 0, g = 0, b = 0;
};

int SvDistance(const SvRgb& a, const SvRgb& b) { return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b); }

// The mean colour of a picture file, or of a box (w, h, x, y) of it.
SvRgb SvMean(const fs::path& png, int w = 0, int h = 0, int x = 0, int y = 0) {
    const std::string crop = w > 0 ? "-crop " + std::to_string(w) + "x" + std::to_string(h) + "+" +
                                         std::to_string(x) + "+" + std::to_string(y) + " +repage "
                                   : "";
    const std::string text = Capture("convert '" + png.string() + "' " + crop +
                                     "-resize '1x1!' -format '%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]' info:");
    SvRgb c;
    std::sscanf(text.c_str(), "%d %d %d", &c.r, &c.g, &c.b);
    return c;
}

// The pixels of one screen row from x0 to x1, as grey levels of pure greys
// and -1 for coloured pixels.
std::vector<int> SvRow(const fs::path& png, int y, int x0, int x1) {
    const std::string text = Capture("convert '" + png.string() + "' -crop " + std::to_string(x1 - x0) + "x1+" +
                                     std::to_string(x0) + "+" + std::to_string(y) + " +repage -depth 8 txt:-");
    std::vector<int> row;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        int x = 0, yy = 0, r = 0, g = 0, b = 0;
        if (std::sscanf(line.c_str(), "%d,%d: (%d,%d,%d", &x, &yy, &r, &g, &b) != 5) continue;
        row.push_back(r == g && g == b ? r : -1);
    }
    return row;
}

// The slides met along a screen row: each run of the mount's grey (192)
// that follows the sheet's grey (152).
int SvColumns(const fs::path& png, int y, int x0, int x1) {
    const std::vector<int> row = SvRow(png, y, x0, x1);
    int columns = 0;
    for (size_t i = 1; i < row.size(); ++i)
        if (row[i - 1] == 152 && row[i] != 152) ++columns;
    return columns;
}

int SvCount(const fs::path& png, const std::string& colour, int w, int h, int x, int y) {
    return std::atoi(Capture("convert '" + png.string() + "' -crop " + std::to_string(w) + "x" + std::to_string(h) +
                             "+" + std::to_string(x) + "+" + std::to_string(y) + " +repage txt:- | grep -ci '" +
                             colour + "'")
                         .c_str());
}

void SvRun(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

void SvMenu(const std::string& frame, const std::string& keys) {
    std::system(("xdotool windowfocus --sync " + frame + " key --delay 200 " + keys).c_str());
}

} // namespace

TEST_F(ProgramTest, SheetView) {
    const fs::path folder = root_ / "Twenty";
    WriteTwentyPictures(folder);
    const fs::path shots = out_;
    fs::create_directories(shots);

    Process p = Start({folder.string()});
    const std::string frame = FindWindow("^Zyn Lumora");
    ASSERT_FALSE(frame.empty()) << ReadFile(p.stderrFile);
    ASSERT_TRUE(WaitForName(frame, "Zyn Lumora - Twenty")) << WindowName(frame);
    const std::optional<WindowBox> box = WindowGeometry(frame);
    ASSERT_TRUE(box);
    std::this_thread::sleep_for(4s);

    // 1. The sheet: the canvas starts where the sheet's grey begins below the
    // bars; its first row holds the eight JPEG pictures' first six in name
    // order (their thumbnails carry the pictures' colours).
    const fs::path opened = shots / "sheetview-opened.png";
    Shoot(opened, 500ms);
    int top = -1;
    for (int y = box->y + 40; y < box->y + 250 && top < 0; ++y)
        if (SvMean(opened, 1, 1, box->x + 5, y).r == 152 && SvMean(opened, 1, 1, box->x + 5, y + 3).r == 152) top = y;
    ASSERT_GT(top, 0) << "no sheet found";
    const int left = box->x;
    auto slideCentre = [&](int index, int cell, int height) {
        return std::pair<int, int>{left + 10 + cell * (index % 6) + (cell - 10) / 2, top + 10 + height * (index / 6) + (height - 10) / 2};
    };
    for (int i = 0; i < 6; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "JPEG%02d.JPG", i + 1);
        const auto [cx, cy] = slideCentre(i, 188, 220);
        EXPECT_LT(SvDistance(SvMean(opened, 60, 40, cx - 30, cy - 20), SvMean(folder / name)), 60) << name;
    }
    EXPECT_EQ(SvColumns(opened, top + 14, left, left + box->width - 30), 6);

    // 2. A band from the background right of the first row to the left of
    // its bottom edge: the six slides become selected (red frames), the
    // last one reached focused (yellow).
    const int bandX = left + 10 + 6 * 188 + 20, bandY = top + 4;
    SvRun("xdotool mousemove " + std::to_string(bandX) + " " + std::to_string(bandY) + " mousedown 1");
    for (int step = 1; step <= 10; ++step)
        SvRun("xdotool mousemove " + std::to_string(bandX - step * (bandX - left - 4) / 10) + " " +
              std::to_string(bandY + step * 222 / 10) + " sleep 0.05");
    SvRun("xdotool mouseup 1");
    const fs::path banded = shots / "sheetview-band-first-row.png";
    Shoot(banded, 700ms);
    EXPECT_GT(SvCount(banded, "#FF0000", 6 * 188, 220, left, top), 1000) << "no red frames on the first row";
    EXPECT_GT(SvCount(banded, "#FFFF00", 188, 220, left + 5 * 188, top), 200) << "the band's last slide holds the focus";
    EXPECT_LT(SvCount(banded, "#FF0000", 6 * 188, 220, left, top + 220), 50) << "the second row stays unselected";

    // 3. A click on the eighth slide selects it alone.
    {
        const auto [cx, cy] = slideCentre(7, 188, 220);
        SvRun("xdotool mousemove " + std::to_string(cx) + " " + std::to_string(cy) + " click 1");
    }
    const fs::path clicked = shots / "sheetview-click-eighth.png";
    Shoot(clicked, 700ms);
    EXPECT_GT(SvCount(clicked, "#FFFF00", 188, 220, left + 10 + 188, top + 220), 200);
    EXPECT_LT(SvCount(clicked, "#FF0000", 6 * 188, 440, left, top), 50);

    // 4. A picture copied into the folder takes the first place (its name
    // sorts first) within six seconds, and leaves when deleted.
    SvRun("convert -size 320x240 xc:'#00C000' -quality 90 '" + (root_ / "AAA.JPG").string() + "'");
    fs::copy_file(root_ / "AAA.JPG", folder / "AAA.JPG");
    const auto [fx, fy] = slideCentre(0, 188, 220);
    bool appeared = false;
    fs::path added = shots / "sheetview-copied-in.png";
    for (int i = 0; i < 12 && !appeared; ++i) {
        std::this_thread::sleep_for(500ms);
        Shoot(added);
        appeared = SvDistance(SvMean(added, 60, 40, fx - 30, fy - 20), SvRgb{0, 192, 0}) < 60;
    }
    EXPECT_TRUE(appeared) << "the copied picture did not show as the first slide within 6 s";
    fs::remove(folder / "AAA.JPG");
    bool left_again = false;
    fs::path removed = shots / "sheetview-deleted.png";
    for (int i = 0; i < 12 && !left_again; ++i) {
        std::this_thread::sleep_for(500ms);
        Shoot(removed);
        left_again = SvDistance(SvMean(removed, 60, 40, fx - 30, fy - 20), SvMean(folder / "JPEG01.JPG")) < 60;
    }
    EXPECT_TRUE(left_again) << "the deleted picture's slide stayed";

    // 5. Zoom 50 % and 200 % from the View menu, then the strip hidden. From
    // its last item (the strip toggle) up: Review Selection, By Date, By
    // Name, Crop Mode, then 200 %, 100 % and 50 % (the preview's zoom items
    // around them are greyed in a sheet, and the keys pass over them).
    SvMenu(frame, "alt+v End Up Up Up Up Up Up Up Return");
    const fs::path half = shots / "sheetview-zoom-50.png";
    Shoot(half, 700ms);
    const int halfColumns = SvColumns(half, top + 14, left, left + box->width - 30);
    // Six cells of 188 fit the window, so eleven to thirteen of 99 do, and
    // three of 366.
    EXPECT_GE(halfColumns, 11);
    EXPECT_LE(halfColumns, 13);
    SvMenu(frame, "alt+v End Up Up Up Up Up Return");
    const fs::path twice = shots / "sheetview-zoom-200.png";
    Shoot(twice, 1000ms);
    EXPECT_EQ(SvColumns(twice, top + 14, left, left + box->width - 30), 3);
    SvMenu(frame, "alt+v End Up Up Up Up Up Up Return");  // 100 % again
    SvMenu(frame, "alt+v End Return");       // strip hidden
    const fs::path stripless = shots / "sheetview-strip-hidden.png";
    Shoot(stripless, 700ms);
    // Without the strip a row is 188 high: between the rows (sheet y 188 to
    // 198) lies the sheet's grey where a row with the strip still showed
    // its mount.
    EXPECT_EQ(SvRow(stripless, top + 192, left + 40, left + 41).at(0), 152);
    EXPECT_NE(SvRow(opened, top + 192, left + 40, left + 41).at(0), 152);

    ASSERT_EQ(std::system((BinDir() / "wmdelete").string().append(" " + frame).c_str()), 0);
    EXPECT_EQ(WaitExit(p, 10s), 0) << ReadFile(p.stderrFile);
}
