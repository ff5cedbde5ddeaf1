// Opening a folder of 12 raw and 8 JPEG files with the program: one sheet
// opens at once (its watcher reads the images afterwards), no event holds
// the program's user-interface thread for a second while the sheet fills,
// rescans and closes (the window manager's pings report alongside), and the
// close ends the program (how soon its watcher answers a stop is the
// watcher's own tests' to say, not a clock's on a loaded machine). The
// screenshot shows the filled sheet with its counts pane.
#include "ProgramFixture.h"

#include <cstdio>

namespace {

// The longest answer to the pings of `seconds`; -1 when none came back.
double LongestPingMs(const std::string& window, int seconds) {
    const std::string out = Capture((BinDir() / "wmping").string() + " " + window + " " + std::to_string(seconds));
    long sent = 0, answered = 0;
    double longest = -1;
    if (std::sscanf(out.c_str(), "pings %ld answered %ld longest-ms %lf", &sent, &answered, &longest) != 3 ||
        answered == 0)
        return -1;
    return longest;
}

} // namespace

TEST_F(ProgramTest, SheetOpensTwentyImages) {
    const fs::path folder = root_ / "Twenty";
    WriteTwentyPictures(folder);
    ASSERT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 20);

    Process p = Start({folder.string()});
    const std::string frame = FindWindow("^Zyn Lumora");
    ASSERT_FALSE(frame.empty()) << ReadFile(p.stderrFile);
    ASSERT_TRUE(WaitForName(frame, "Zyn Lumora - Twenty")) << WindowName(frame);

    // The open, the first scan and two rescans of the default period, while
    // pings measure how long the program's user-interface thread is away.
    const double longest = LongestPingMs(frame, 7);
    std::printf("longest wait for a ping's answer: %.0f ms\n", longest);
    ExpectResponsive(p);
    const fs::path sheet = out_ / "sheet-opened.png";
    Shoot(sheet);
    EXPECT_GT(ColourCount(sheet), 1000);

    // A click on the first slide selects and focuses it: its frame turns
    // yellow (the counts pane then reads one selected).
    const std::optional<WindowBox> box = WindowGeometry(frame);
    ASSERT_TRUE(box);
    DesktopPointer::Click(box->x + 80, box->y + 180);
    const fs::path selected = out_ / "sheet-first-selected.png";
    Shoot(selected, 500ms);
    const std::string yellow = Capture("convert '" + selected.string() + "' -crop 200x200+" + std::to_string(box->x) +
                                       "+" + std::to_string(box->y + 90) + " txt:- | grep -ci '#FFFF00'");
    EXPECT_GT(std::atoi(yellow.c_str()), 200) << "no focus frame around the first slide";

    ASSERT_EQ(std::system((BinDir() / "wmdelete").string().append(" " + frame).c_str()), 0);
    EXPECT_EQ(WaitExit(p, 10s), 0) << ReadFile(p.stderrFile);
}
