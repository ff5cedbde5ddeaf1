// The IPTC / Job Tracker dialog in the running program: opened on a selected
// slide from the Image menu, a typed object name applied with Enter (Done),
// and the applied record kept in the settings file.
#include "ProgramFixture.h"

namespace {

TEST_F(ProgramTest, IptcFromImageMenu) {
    Process p;
    const std::string frame = StartOnSampleFolder(p);
    ASSERT_FALSE(frame.empty());
    // The slides stand where the click goes once the folder's last ones are
    // in and the frame has its place.
    ASSERT_TRUE(WaitForSampleSheet());
    Shoot(out_ / "iptc-1-sheet.png", 1000ms);
    const std::optional<WindowBox> box = WindowGeometry(frame);
    ASSERT_TRUE(box);
    DesktopPointer::Click(box->x + 80, box->y + 180);
    ASSERT_TRUE(WaitForSelected(1));

    ASSERT_TRUE(OpenMenu(frame, "key alt+i", "Image"));
    ASSERT_EQ(std::system("xdotool key j"), 0);
    const std::string dialog = FindWindow("IPTC / Job Tracker Info for Image");
    ASSERT_FALSE(dialog.empty()) << ReadFile(p.stderrFile);
    ASSERT_TRUE(WaitForWindowText("IPTC / Job Tracker Info for Image"));
    ASSERT_EQ(std::system("xdotool type --delay 30 'Harbour'"), 0);
    Shoot(out_ / "iptc-2-dialog.png", 700ms);

    ASSERT_EQ(std::system("xdotool key Return"), 0);
    EXPECT_TRUE(WaitUntil([&] { return !IsVisible("IPTC / Job Tracker Info for Image"); }));
    // The dialog's window goes before the program writes its settings, and
    // the file is saved once for the record's size and again for the record:
    // the wait is for the record itself.
    EXPECT_TRUE(WaitUntil([&] {
        return Setting("IPTC", "Record 2").find("1C02050007486172626F7572") != std::string::npos;
    })) << Setting("IPTC", "Record 2").substr(0, 64);
    EXPECT_EQ(Setting("IPTC", "Record 2 Size"), "4096");
    Shoot(out_ / "iptc-3-applied.png", 500ms);
    EXPECT_EQ(WaitExit(p, 0ms), -1) << ReadFile(p.stderrFile);
}

} // namespace
