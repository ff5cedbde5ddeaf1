// The preview window in the running program: File > Open on a raw file of
// the sheet's folder opens its preview fitted to the window; opening it
// again brings the same window forward; the View menu zooms in twice, fits,
// switches to Faster and back to Better; the crop tool draws a crop over the
// picture; the close-up tool opens the close-up window. A screenshot of
// every step goes to the test's output folder.
#include "ProgramFixture.h"

#include <cstdio>
#include <thread>

namespace {

class PreviewJourney : public ProgramTest {
protected:
    // A View menu command by its mnemonic.
    static void ViewMenu(const std::string& frame, const std::string& key) {
        KeysTo(frame, "key alt+v");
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
    static void Mouse(int x, int y, const std::string& action) {
        std::system(("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " " + action).c_str());
        std::this_thread::sleep_for(300ms);
    }
    static int CountWindows(const std::string& pattern) {
        const std::string out = Capture("xdotool search --onlyvisible --name '" + pattern + "' 2>/dev/null | wc -l");
        return std::atoi(out.c_str());
    }
};

TEST_F(PreviewJourney, J2) {
    const fs::path raw = sample_ / "LARGE01.ZYR";
    ASSERT_EQ(std::system(((BinDir() / "zyrwrite").string() + " --sample '" + raw.string() +
                           "' --sensor 1600x1200 --settings-data >/dev/null")
                              .c_str()),
              0);
    Process p;
    const std::string frame = StartOnSampleFolder(p);
    ASSERT_FALSE(frame.empty());
    Shoot(out_ / "preview-0-sheet.png", 2000ms);

    ASSERT_TRUE(OpenFile(frame, raw));
    ASSERT_TRUE(WaitForName(frame, "Zyn Lumora - LARGE01.ZYR", 20)) << WindowName(frame);
    Shoot(out_ / "preview-1-opened.png", 1500ms);
    EXPECT_GT(ColourCount(out_ / "preview-1-opened.png"), 200);

    // The same file again: the same window comes forward, no second one.
    ASSERT_TRUE(OpenFile(frame, raw));
    std::this_thread::sleep_for(1000ms);
    EXPECT_EQ(WindowName(frame), "Zyn Lumora - LARGE01.ZYR");
    Shoot(out_ / "preview-2-again.png", 500ms);

    // The window manager's pings answered while the window zooms, fits and
    // changes its quality.
    std::string pings;
    std::thread pinger([&pings, frame] { pings = Capture((BinDir() / "wmping").string() + " " + frame + " 9"); });
    ViewMenu(frame, "z");
    ViewMenu(frame, "z");
    Shoot(out_ / "preview-3-zoomed.png", 800ms);
    ViewMenu(frame, "t");
    Shoot(out_ / "preview-4-fitted.png", 800ms);
    ViewMenu(frame, "f");
    Shoot(out_ / "preview-5-faster.png", 1500ms);
    ViewMenu(frame, "b");
    Shoot(out_ / "preview-6-better.png", 2500ms);
    pinger.join();
    long sent = 0, answered = 0;
    double longest = -1;
    ASSERT_EQ(std::sscanf(pings.c_str(), "pings %ld answered %ld longest-ms %lf", &sent, &answered, &longest), 3)
        << pings;
    std::printf("longest wait for a ping's answer: %.0f ms\n", longest);
    EXPECT_GT(answered, 0);
    EXPECT_LT(longest, 1000) << longest << " ms";

    // The crop tool from the picture's context menu, then a drag over the
    // picture: the frame shows the crop, so do the bar and the slide.
    const std::optional<WindowBox> box = WindowGeometry(frame);
    ASSERT_TRUE(box);
    const int cx = box->x + box->width / 2 - 100, cy = box->y + box->height / 2;
    Mouse(cx, cy, "click 3");
    Shoot(out_ / "preview-7a-context-menu.png", 500ms);
    Keys("key t");
    Keys("key c");
    Mouse(cx - 250, cy - 150, "mousedown 1");
    for (int step = 1; step <= 10; ++step) Mouse(cx - 250 + step * 40, cy - 150 + step * 25, "");
    Mouse(cx + 150, cy + 100, "mouseup 1");
    Shoot(out_ / "preview-7-cropped.png", 1000ms);
    // Hide the two bars over the Image Controls bar's tools.
    ViewMenu(frame, "o");
    ViewMenu(frame, "i");
    Shoot(out_ / "preview-8-tools.png", 800ms);

    // The close-up tool of the Image Controls bar (its fourth tool), then a
    // click on the picture: the close-up window opens there.
    const std::string controls = FindWindow("^Image Controls$", 5);
    ASSERT_FALSE(controls.empty());
    const std::optional<WindowBox> bar = WindowGeometry(controls);
    ASSERT_TRUE(bar);
    Mouse(bar->x + 124, bar->y + 36, "click 1");
    Mouse(cx + 100, cy + 50, "click 1");
    EXPECT_FALSE(FindWindow("^Close-up: LARGE01.ZYR$", 10).empty());
    Shoot(out_ / "preview-9-closeup.png", 1500ms);

    // The sheet's slide shows the crop too.
    Mouse(box->x + 50, box->y + 80, "click 1");
    Shoot(out_ / "preview-10-slide.png", 1500ms);

    EXPECT_EQ(WaitExit(p, 0ms), -1) << ReadFile(p.stderrFile);
}

} // namespace
