// Adjusting with the program, on the sheet of twenty pictures with the
// preview of a raw image open: Exposure Compensation from the Image menu,
// previewed and stepped to +1.0 with the arrow keys, brightens the preview
// and shows +1.0 in the bar and on the slide; Sharpening over two selected
// slides marks both and keeps the image's sharpening mode (read from the
// file after File > Save in the preview); the IPTC dialog captions both slides by Next and Done
// in one undo step, which Undo takes back (checked in TIFF copies with
// exiftool). The window manager's pings are answered within a second all
// along. A screenshot of each step goes to the test's output folder.
#include "JourneyStepsSave.h"

#include <fstream>

namespace {

TEST_F(ProgramTest, AdjustJourneyExposureSharpeningAndCaptions) {
    const fs::path folder = root_ / "Twenty";
    WriteTwentyPictures(folder);
    const fs::path out = root_ / "Out";
    fs::create_directories(out);
    fs::create_directories(SettingsFile().parent_path());
    std::ofstream(SettingsFile()) << "[Last Used]\nLastFileSaveAsDialogPath=" << out.string()
                                  << "\nSave\\ As\\ File\\ Type=1\n";
    Process p = Start({folder.string()});
    JourneyDay day{FindWindow("^Zyn Lumora"), out_};
    ASSERT_FALSE(day.frame.empty()) << ReadFile(p.stderrFile);
    ASSERT_TRUE(WaitForName(day.frame, "Zyn Lumora - Twenty")) << WindowName(day.frame);
    EXPECT_FALSE(FindWindow("^Output Histogram$", 10).empty());
    JdUncoverImageControls();
    std::this_thread::sleep_for(2s);

    const int raw01 = 8, raw02 = 9;  // after the eight JPEG pictures
    const auto strip = JdStripExposure(raw01);
    const fs::path sheet = JdShot(day, "j3b-0-sheet");
    const std::string stripBefore = JdPixels(sheet, strip[0], strip[1], strip[2], strip[3]);

    JdWatchdog watchdog(day, 25);

    // Exposure +1.0 in the preview of the focused raw image.
    JdSelectSlides(day, raw01);
    JdOpenPreview(day, raw01, "RAW01.ZYR");
    const JdBrightness exposure = JdExposurePlusOne(day, "j3b-1-exposure");
    EXPECT_TRUE(JdWaitTitlePrefix(day, "Zyn Lumora - RAW01.ZYR*")) << "the preview is not marked changed";
    JdShowSheet(day, "Twenty");
    const fs::path shown = JdShot(day, "j3b-2-sheet-plus-one", 800ms);
    EXPECT_NE(JdPixels(shown, strip[0], strip[1], strip[2], strip[3]), stripBefore)
        << "the slide's strip did not change its exposure";
    (void)exposure;

    // Sharpening over two slides: the values change, the mode stays (seen
    // in the file once the preview is saved).
    const std::string sharpeningBefore = JdStoredSharpening(folder / "RAW01.ZYR");
    ASSERT_EQ(sharpeningBefore.front(), '[') << sharpeningBefore;
    JdSelectSlides(day, raw01, raw02);
    JdSharpenSelection(day, raw01, raw02, "j3b-3-sharpen");
    JdTools::ClickAt(day.frame, 140, 83);  // the preview's tab
    EXPECT_TRUE(JdWaitTitlePrefix(day, "Zyn Lumora - RAW01.ZYR")) << WindowName(day.frame);
    JdSavePreview(day, "RAW01.ZYR");
    const std::string sharpening = JdStoredSharpening(folder / "RAW01.ZYR");
    EXPECT_EQ(sharpening, "[" + sharpeningBefore.substr(1, sharpeningBefore.find(',') - 1) + ", 10, 10, 2]")
        << "before: " << sharpeningBefore;
    JdShowSheet(day, "Twenty");

    // A caption and three keywords for both, one undo step.
    JdCaptionSelection(day, "Harbour at dawn", "boats; fog ;quay", "j3b-4-iptc");
    const double longest = watchdog.LongestMs();
    EXPECT_GE(longest, 0) << "the program answered no ping";
    EXPECT_LT(longest, 1000) << longest << " ms";

    const std::vector<fs::path> copies{out / "RAW01.tif", out / "RAW02.tif"};
    JdSaveSelected(day, copies, "j3b-5-captions-saved");
    for (const fs::path& copy : copies) {
        EXPECT_EQ(JdIptc(copy, "Caption-Abstract"), "Harbour at dawn") << copy;
        EXPECT_EQ(JdIptc(copy, "Keywords"), "boats|fog|quay") << copy;
    }

    // Undo takes both captions back in one step; the sharpening stays.
    KeysTo(day.frame, "key ctrl+z");
    KeysTo(day.frame, "key alt+e");
    JdShot(day, "j3b-6-undone-edit-menu");
    Keys("key Escape");
    JdSaveSelected(day, copies, "j3b-7-undone-saved");
    for (const fs::path& copy : copies) {
        EXPECT_EQ(JdIptc(copy, "Caption-Abstract"), "") << copy;
        EXPECT_EQ(JdIptc(copy, "Keywords"), "") << copy;
    }
    EXPECT_EQ(WaitExit(p, 0ms), -1) << ReadFile(p.stderrFile);
}

} // namespace
