// Copy Settings and Paste Settings in the running program: a slide of the
// sample folder turned clockwise, its settings copied with Ctrl+Shift+C and
// pasted onto the next slide with Ctrl+Shift+V; then the Edit menu with the
// clipboard commands and the Image menu with its Look submenu.
#include "ProgramFixture.h"

namespace {

void ClickAtScreen(int x, int y) { DesktopPointer::Click(x, y); }

TEST_F(ProgramTest, ClipboardPastesATurn) {
    Process p;
    const std::string frame = StartOnSampleFolder(p);
    ASSERT_FALSE(frame.empty());
    // The slides stand where the click goes once the folder's last ones are
    // in and the frame has its place.
    ASSERT_TRUE(WaitForSampleSheet());
    WaitStill();
    const std::optional<WindowBox> box = WindowGeometry(frame);
    ASSERT_TRUE(box);

    ClickAtScreen(box->x + 80, box->y + 180);
    ASSERT_TRUE(WaitForSelected(1));
    KeysTo(frame, "key ctrl+r");
    WaitStill();
    KeysTo(frame, "key ctrl+shift+c");
    ClickAtScreen(box->x + 80 + 150, box->y + 180);
    WaitStill();
    KeysTo(frame, "key ctrl+shift+v");
    Shoot(out_ / "clipcmds-1-pasted.png", 1200ms);
    EXPECT_GT(ColourCount(out_ / "clipcmds-1-pasted.png"), 64);

    EXPECT_TRUE(OpenMenu(frame, "key alt+e", "Edit"));
    Shoot(out_ / "clipcmds-2-edit-menu.png", 700ms);
    ASSERT_EQ(std::system("xdotool key Escape"), 0);
    EXPECT_TRUE(WaitForMenu("Edit", false));

    // A raw slide (the fourth); the menu's last item is the Look submenu,
    // greyed for an image whose look cannot change.
    ClickAtScreen(box->x + 80 + 3 * 161, box->y + 180);
    WaitStill();
    ASSERT_TRUE(OpenMenu(frame, "key alt+i", "Image"));
    ASSERT_EQ(std::system("xdotool key Up"), 0);
    Shoot(out_ / "clipcmds-3-look-menu.png", 700ms);
    ASSERT_EQ(std::system("xdotool key Escape Escape"), 0);
    EXPECT_EQ(WaitExit(p, 0ms), -1) << ReadFile(p.stderrFile);
}

} // namespace
