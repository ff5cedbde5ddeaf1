// Saving from the contact sheet with the program: one large image saved as
// TIFF and cancelled in the progress window while it renders leaves nothing
// behind; then a camera's RGB TIFF file copied into the folder shows in its
// preview and saves as TIFF and JPEG at its full size. (The batches and the
// preview's saves run in the whole day's journey.) A newest-model file
// turned in its preview saves there. Screenshots of each step go to the
// test's output folder as save-*.png.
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

    // A camera's RGB TIFF file, which the camera interface gives out at 8
    // bits a sample only, comes in beside it (its name sorts second).
    const fs::path rgb = root_ / "RGB01.TIF";
    ASSERT_EQ(std::system(((BinDir() / "zyrwrite").string() + " --sample '" + rgb.string() +
                           "' --rgb-tiff --sensor 1200x800 --settings-data --tag-word 1 >/dev/null")
                              .c_str()),
              0);
    fs::copy_file(rgb, big / "RGB01.TIF");
    ASSERT_TRUE(WaitForSheetCount(2));
    // Its preview shows the picture, with no failure to render.
    const std::optional<WindowBox> box = WindowGeometry(frame);
    ASSERT_TRUE(box);
    std::system(("xdotool mousemove " + std::to_string(box->x + 80 + 188) + " " + std::to_string(box->y + 180) +
                 " click --repeat 2 1")
                    .c_str());
    ASSERT_TRUE(WaitForName(frame, "Zyn Lumora - RGB01.TIF", 60)) << WindowName(frame);
    // Its picture is thousands of colours at the middle of the frame, where
    // a failed render leaves a flat fill and a message.
    const fs::path preview = out_ / "save-c4-rgb-tiff-preview.png";
    const std::string middle = "-crop 300x200+" + std::to_string(box->x + box->width / 2 - 150) + "+" +
                               std::to_string(box->y + box->height / 2 - 100) + " +repage";
    EXPECT_TRUE(WaitUntil(
        [&] {
            Shoot(preview);
            return std::atoi(Capture("convert '" + preview.string() + "' " + middle + " -format %k info:").c_str()) >
                   1000;
        },
        60s))
        << "no picture in the preview";
    EXPECT_FALSE(IsVisible("^Zyn Lumora$")) << "a message over the preview";
    ASSERT_TRUE(CloseFromFileMenu(frame)) << "File > Close did not go through the File menu";
    ASSERT_TRUE(WaitForName(frame, "Zyn Lumora - Big", 30)) << WindowName(frame);
    ASSERT_TRUE(WaitForSelected(1));
    // Saved as TIFF (the settings' type), then as JPEG (the next type).
    ASSERT_FALSE(JdOpenSaveSelected(day, "save-c5-rgb-tiff-dialog").empty());
    ASSERT_TRUE(JdSaveFilesIn(out));
    EXPECT_TRUE(WaitUntil([&] { return fs::exists(out / "RGB01.tif") && WrittenAndClosed(p.pid, out / "RGB01.tif"); }));
    JdWaitGone("^Saving ");
    const std::string picker = JdOpenSaveSelected(day, "save-c6-rgb-jpeg-dialog");
    ASSERT_FALSE(picker.empty());
    ASSERT_TRUE(PickFromList("Save Selected As", kJdPickerTypeList, "Down", "Standard JPEG (*.jpg)", day.texts));
    JdShot(day, "save-c7-rgb-jpeg-chosen", 0ms);
    ASSERT_TRUE(JdSaveFilesIn(out));
    EXPECT_TRUE(WaitUntil([&] { return fs::exists(out / "RGB01.jpg") && WrittenAndClosed(p.pid, out / "RGB01.jpg"); }));
    JdWaitGone("^Saving ");
    JdShot(day, "save-c8-rgb-saved");
    EXPECT_FALSE(IsVisible("^Zyn Lumora$")) << "a message after the saves";
    const std::string tiff = Capture("tiffinfo '" + (out / "RGB01.tif").string() + "' 2>&1; echo status $?");
    EXPECT_NE(tiff.find("Image Width: 1200 Image Length: 800"), std::string::npos) << tiff;
    EXPECT_NE(tiff.find("status 0"), std::string::npos) << tiff;
    EXPECT_EQ(Capture("djpeg '" + (out / "RGB01.jpg").string() + "' >/dev/null 2>&1; echo $?"), "0");
    EXPECT_EQ(Capture("exiftool -s -s -s -ImageWidth -ImageHeight '" + (out / "RGB01.jpg").string() + "'"),
              "1200\n800");
    EXPECT_EQ(WaitExit(p, 0ms), -1) << "the program ended";
}

// A newest-model file turned in its preview (Ctrl+R) and saved there
// (Ctrl+S) in a plain writable folder: the turn goes into the file as the
// sheet's Save puts it there, with no message, and the preview's title loses
// its mark of a change.
TEST_F(SaveJourney, ANewestModelFileSavesFromItsPreview) {
    const fs::path folder = root_ / "Pro";
    fs::create_directories(folder);
    const std::string name = "P_small.zpx";
    const fs::path file = folder / name;
    const std::string command =
        (BinDir() / "zprowrite").string() + " '" + file.string() + "' --size 600x400 >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::string before = JdSha(file);
    Process p = Start({folder.string()});
    const std::string frame = FindWindow("^Zyn Lumora - Pro$", 60);
    ASSERT_FALSE(frame.empty()) << ReadFile(p.stderrFile);
    ASSERT_TRUE(WaitForSheetCount(1));
    const JourneyDay day{frame, out_, {}};
    JdOpenPreview(day, 0, name);
    JdWaitGone("^Rendering Image");
    KeysTo(frame, "key ctrl+r");
    ASSERT_TRUE(JdWaitTitlePrefix(day, "Zyn Lumora - " + name + "*")) << "the turn did not mark the preview changed";
    JdSavePreview(day, name);
    JdShot(day, "save-p1-newest-model-saved");
    EXPECT_FALSE(IsVisible("^Zyn Lumora$")) << "a message after the preview's Save";
    EXPECT_NE(JdSha(file), before) << "the Save wrote nothing";
    EXPECT_EQ(WaitExit(p, 0ms), -1) << "the program ended";
}

} // namespace
