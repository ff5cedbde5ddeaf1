// Saving from the contact sheet with the program: one large image saved as
// TIFF and cancelled in the progress window while it renders leaves nothing
// behind. (The batches and the preview's saves run in the whole day's
// journey.) Screenshots of each step go to the test's output folder as
// save-*.png.
#include "JourneyStepsSave.h"

#include <fstream>

namespace {

class SaveJourney : public ProgramTest {};

TEST_F(SaveJourney, CancelOne) {
    const fs::path big = root_ / "Big";
    fs::create_directories(big);
    // A raw image of the largest sensor the kinds take: with one worker its
    // export runs for seconds, where a 6000 x 4000 JPEG is written in half a
    // second, too short for a click to land in.
    ASSERT_EQ(std::system(((BinDir() / "zyrwrite").string() + " --sample '" + (big / "BIG.ZYR").string() +
                           "' --sensor 4000x3000 --ljpeg --settings-data --tag-word 1 >/dev/null")
                              .c_str()),
              0);
    const fs::path out = root_ / "Out";
    fs::create_directories(out);
    fs::create_directories(SettingsFile().parent_path());
    {
        std::ofstream settings(SettingsFile());
        settings << "[Last Used]\nLastFileSaveAsDialogPath=" << out.string() << "\nSave\\ As\\ File\\ Type=1\n";
    }
    // One worker: the render takes long enough to be cancelled midway.
    Process p = Start({big.string()}, {}, {{"LUMORA_CPU_COUNT", "1"}});
    const std::string frame = FindWindow("^Zyn Lumora");
    ASSERT_FALSE(frame.empty()) << ReadFile(p.stderrFile);
    ASSERT_TRUE(WaitForName(frame, "Zyn Lumora - Big")) << WindowName(frame);
    const JourneyDay day{frame, out_, {}};
    ASSERT_TRUE(WaitForSheetCount(1));
    // The sheet's empty part, right of its one slide, takes the keyboard.
    ClickAt(frame, 700, 600);
    KeysTo(frame, "key ctrl+a");
    // On a loaded machine the save can end before the click reaches its
    // Cancel; such a try proves nothing either way, so the file it wrote is
    // removed and the save is started again.
    bool cancelled = false;
    for (int attempt = 0; attempt < 3 && !cancelled; ++attempt) {
        const std::string dialog = JdOpenSaveSelected(day, "save-c1-dialog");
        ASSERT_FALSE(dialog.empty());
        ASSERT_TRUE(JdSaveFilesIn(out));
        const std::string progress = FindWindow("^Saving TIFF File", 20);
        ASSERT_FALSE(progress.empty()) << "no progress window";
        ClickControl("Saving TIFF File", "Cancel");
        JdShot(day, "save-c2-progress-one-image", 300ms);
        EXPECT_TRUE(WaitUntil([&] { return !IsVisible("^Saving TIFF File"); }));
        // A cancelled save removes what it began; a finished one closes it.
        WaitUntil([&] { return !fs::exists(out / "BIG.tif") || WrittenAndClosed(p.pid, out / "BIG.tif"); });
        cancelled = !fs::exists(out / "BIG.tif");
        if (!cancelled) {
            std::cerr << "the save ended before the cancel reached it; again\n";
            fs::remove(out / "BIG.tif");
        }
    }
    EXPECT_TRUE(cancelled) << "three saves ended before their cancel";
    JdShot(day, "save-c3-cancelled", 300ms);
    EXPECT_FALSE(IsVisible("^Saving TIFF File"));
    EXPECT_FALSE(IsVisible("^Zyn Lumora$")) << "a message after the cancel";
    for (const auto& e : fs::directory_iterator(out)) ADD_FAILURE() << "left: " << e.path().filename();
    EXPECT_EQ(WaitExit(p, 0ms), -1) << "the program ended";
}

} // namespace
