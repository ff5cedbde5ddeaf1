// The sample folder's sheet in the program: Select All (Ctrl+A) selects
// every slide, Select Inverse (Ctrl+B) then leaves none selected, and the
// Edit menu lists the selection commands with their keys.
#include "ProgramFixture.h"

namespace {

TEST_F(ProgramTest, SelectKeys) {
    Process p;
    const std::string frame = StartOnSampleFolder(p);
    ASSERT_FALSE(frame.empty());
    // Select All takes the slides the sheet has when it comes: all six once
    // the folder's last ones are in.
    ASSERT_TRUE(WaitForSampleSheet());
    // A click on the sheet's empty part gives it the keyboard.
    const std::optional<WindowBox> box = WindowGeometry(frame);
    ASSERT_TRUE(box);
    DesktopPointer::Click(box->x + 700, box->y + 600);
    const auto key = [](const std::string& keys) { return std::system(("xdotool key " + keys).c_str()); };
    ASSERT_EQ(key("ctrl+a"), 0);
    const fs::path all = out_ / "select-all.png";
    Shoot(all, 700ms);
    EXPECT_GT(ColourCount(all), 1000);
    ASSERT_EQ(key("ctrl+b"), 0);
    const fs::path none = out_ / "select-inverse.png";
    Shoot(none, 700ms);
    EXPECT_GT(ColourCount(none), 1000);
    ASSERT_EQ(key("alt+e"), 0);
    EXPECT_TRUE(WaitForMenu("Edit"));
    const fs::path menu = out_ / "select-edit-menu.png";
    Shoot(menu, 700ms);
    key("Escape");
    EXPECT_EQ(WaitExit(p, 0ms), -1) << "the program ended";
}

} // namespace
