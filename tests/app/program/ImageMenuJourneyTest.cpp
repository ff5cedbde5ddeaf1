// The Image menu in the running program: a slide of the sample folder
// selected by a click, turned clockwise with Ctrl+R, and the menu opened
// from the menu bar with its balance, lighting, noise, rotation and tag
// items.
#include "ProgramFixture.h"

namespace {

TEST_F(ProgramTest, ImageMenuTurnsASlide) {
    Process p;
    const std::string frame = StartOnSampleFolder(p);
    ASSERT_FALSE(frame.empty());
    const std::optional<WindowBox> box = WindowGeometry(frame);
    ASSERT_TRUE(box);
    // The watcher's first scan fills the sheet.
    Shoot(out_ / "commands-1-sheet.png", 3000ms);

    DesktopPointer::Click(box->x + 80, box->y + 180);
    Shoot(out_ / "commands-2-selected.png", 500ms);

    KeysTo(frame, "key ctrl+r");
    Shoot(out_ / "commands-3-turned.png", 1000ms);
    EXPECT_GT(ColourCount(out_ / "commands-3-turned.png"), 64);

    EXPECT_TRUE(OpenMenu(frame, "key alt+i", "Image"));
    Shoot(out_ / "commands-4-menu.png", 700ms);
    ASSERT_EQ(std::system("xdotool key Escape"), 0);
    EXPECT_EQ(WaitExit(p, 0ms), -1) << ReadFile(p.stderrFile);
}

} // namespace
