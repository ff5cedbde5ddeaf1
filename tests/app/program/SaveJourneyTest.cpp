// Saving from the contact sheet with the program: three slides (two raw,
// one JPEG) selected and saved with Save Selected As as numbered TIFF files
// Trip09.tif to Trip11.tif that outside readers accept (16-bit raw images
// with their camera's tags and the working space's profile); the same again
// answered Cancel at the replace question leaves every file as it was; with
// one raw image at +1.0 and captioned and the other turned, Yes to All
// writes all three again (brighter, captioned, width and height swapped); a
// JPEG batch; an as-is batch whose changed raw images carry their changes
// beside the same sensor data, with a raw image's sound file copied under
// its own name; all between folders whose names hold blanks
// and percent signs. Screenshots of each step go to the test's output
// folder as save-*.png.
#include "JourneyStepsSave.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace {

constexpr const char* kTripSound = "Sumura sound.WAV";

class SaveJourney : public ProgramTest {
protected:
    void Shot(const std::string& name) {
        std::this_thread::sleep_for(300ms);
        const fs::path shot = out_ / ("save-" + name + ".png");
        EXPECT_EQ(std::system(("import -window root '" + shot.string() + "' 2>/dev/null").c_str()), 0) << name;
    }
    static std::string Sha(const fs::path& file) { return Capture("sha256sum '" + file.string() + "' | cut -c1-64"); }

    // The folder of the journey: two raw files and a JPEG picture, and when
    // asked a sound file that belongs to the second raw file (its name
    // matches the camera's sound key at the compared places and sorts after
    // the raw file).
    fs::path WriteTrip(const std::string& name = "Trip", bool withSound = false) {
        const fs::path folder = root_ / name;
        fs::create_directories(folder);
        const std::string zyr = (BinDir() / "zyrwrite").string();
        for (const char* name : {"RAW01.ZYR", "RAW02.ZYR"})
            // The camera leaves a directory entry that a caption can take.
            EXPECT_EQ(std::system((zyr + " --sample '" + (folder / name).string() +
                                   "' --settings-data --sensing-method >/dev/null").c_str()),
                      0);
        EXPECT_EQ(std::system(("convert -size 320x240 -seed 3 plasma:red-blue -quality 85 '" +
                               (folder / "PIC03.JPG").string() + "'").c_str()),
                  0);
        if (withSound) {
            // A tenth of a second of 8-bit mono sound at 8000 Hz.
            std::string wav = "RIFF";
            auto word = [&wav](uint32_t v, int bytes) {
                for (int i = 0; i < bytes; ++i) wav += char((v >> (8 * i)) & 0xff);
            };
            word(36 + 800, 4);
            wav += "WAVEfmt ";
            word(16, 4), word(1, 2), word(1, 2), word(8000, 4), word(8000, 4), word(1, 2), word(8, 2);
            wav += "data";
            word(800, 4);
            for (int i = 0; i < 800; ++i) wav += char(128 + ((i / 10) % 2 ? 40 : -40));
            std::ofstream(folder / kTripSound, std::ios::binary) << wav;
        }
        return folder;
    }

    // Save Selected As from the File menu over the selection, TIFF or JPEG,
    // renaming ticked; the names and folder come from the settings.
    void SaveSelectedAs(const std::string& frame, const std::string& shot) {
        KeysTo(frame, "key alt+f");
        std::system("xdotool key l");
        dialog_ = FindWindow("^Save Selected As$", 5);
        ASSERT_FALSE(dialog_.empty()) << "no Save Selected As dialog";
        std::this_thread::sleep_for(500ms);
        Shot(shot);
    }

    std::string dialog_;
};

TEST_F(SaveJourney, SheetBatches) {
    // Blanks and percent signs in the folders' names are plain characters.
    const fs::path trip = WriteTrip("Trip 100% %s", true);
    const fs::path out = root_ / "Out 50% %d";
    fs::create_directories(out);
    fs::create_directories(SettingsFile().parent_path());
    {
        std::ofstream settings(SettingsFile());
        settings << "[Last Used]\nLastFileSaveAsDialogPath=" << out.string()
                 << "\nSave\\ As\\ File\\ Type=1\nSave\\ As\\ Basename=Trip\nSave\\ As\\ Num\\ Digits=2\n"
                    "Save\\ As\\ Start\\ From=9\nTIFF\\ 10-12\\ Bit=1\n"
                    "Embed\\ RGB\\ Working\\ Space\\ Profile\\ in\\ TIFF\\ Files=1\n";
    }
    Process p = Start({trip.string()});
    const std::string frame = FindWindow("^Zyn Lumora");
    ASSERT_FALSE(frame.empty()) << ReadFile(p.stderrFile);
    ASSERT_TRUE(WaitForName(frame, "Zyn Lumora - Trip 100% %s")) << WindowName(frame);
    const JourneyDay day{frame, out_};
    JdUncoverImageControls();
    std::this_thread::sleep_for(2s);
    ClickAt(frame, 700, 600);
    KeysTo(frame, "key ctrl+a");
    SaveSelectedAs(frame, "1-dialog");
    ClickAt(dialog_, 25, 398);  // Rename Image File(s)
    Shot("2-rename-ticked");
    ClickAt(dialog_, 236, -25);  // Save Files In Folder
    Shot("3-progress");
    const char* names[] = {"Trip09.tif", "Trip10.tif", "Trip11.tif"};
    for (int wait = 0; wait < 100 && !fs::exists(out / names[2]); ++wait) std::this_thread::sleep_for(100ms);
    std::this_thread::sleep_for(1s);
    Shot("4-written");
    std::vector<std::string> written;
    for (const auto& e : fs::directory_iterator(out)) written.push_back(e.path().filename().string());
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, std::vector<std::string>(std::begin(names), std::end(names)));
    std::vector<std::string> sums;
    for (const char* name : names) {
        int status = -1;
        const std::string info = Capture("tiffinfo '" + (out / name).string() + "' 2>&1; echo status $?");
        EXPECT_NE(info.find("status 0"), std::string::npos) << info;
        EXPECT_EQ(info.find("rror"), std::string::npos) << info;
        sums.push_back(Sha(out / name));
        (void)status;
    }
    // The JPEG picture keeps its size; the raw files their camera data.
    EXPECT_EQ(Capture("exiftool -s -s -s -ImageWidth -ImageHeight -BitsPerSample '" + (out / "Trip09.tif").string() +
                      "'"),
              "320\n240\n8 8 8");
    // The raw images: 16 bits as the settings ask, their camera's tags and
    // the working space's profile.
    for (const char* name : {"Trip10.tif", "Trip11.tif"}) {
        const fs::path copy = out / name;
        EXPECT_EQ(Capture("exiftool -s -s -s -BitsPerSample '" + copy.string() + "'"), "16 16 16") << name;
        const std::string camera = Capture("exiftool -s -s -s -Make -Model '" + copy.string() + "'");
        EXPECT_NE(camera.find("\n"), std::string::npos) << name << ": " << camera;
        EXPECT_NE(camera.find("ZYNM11"), std::string::npos) << name << ": " << camera;
        EXPECT_NE(Capture("exiftool -s -s -s -DateTimeOriginal '" + copy.string() + "'"), "") << name;
        EXPECT_NE(Capture("exiftool -s -s -s -ICC_Profile:ProfileDescription '" + copy.string() + "'"), "") << name;
    }
    const fs::path atZero = root_ / "Trip10-at-0.tif";
    fs::copy_file(out / "Trip10.tif", atZero);
    const std::string turnedBefore = Capture("exiftool -s -s -s -ImageWidth -ImageHeight '" + (out / "Trip11.tif").string() + "'");

    // The same again, answered Cancel: nothing changes.
    SaveSelectedAs(frame, "5-dialog-again");
    ClickAt(dialog_, 25, 398);
    ClickAt(dialog_, 236, -25);
    const std::string question = FindWindow("^Zyn Lumora$", 10);
    ASSERT_FALSE(question.empty()) << "no replace question";
    Shot("6-replace-question");
    KeysTo(question, "key Escape");
    std::this_thread::sleep_for(1s);
    Shot("7-cancelled");
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(Sha(out / names[i]), sums[i]) << names[i];
    size_t count = 0;
    for (auto it = fs::directory_iterator(out); it != fs::directory_iterator(); ++it) ++count;
    EXPECT_EQ(count, 3u);

    // RAW01 at +1.0 with a caption, RAW02 turned; answered Yes to All: all
    // three are written again.
    JdWatchdog watchdog(day, 12);
    JdSelectSlides(day, 1);
    JdExposurePlusOne(day, "save-8a-exposure", false);
    JdCaptionSelection(day, "Harbour at dawn", "boats; fog ;quay", "save-8b-iptc", 1);
    JdSelectSlides(day, 2);
    KeysTo(frame, "key ctrl+r");
    const double longest = watchdog.LongestMs();
    EXPECT_GE(longest, 0) << "the program answered no ping";
    EXPECT_LT(longest, 1000) << longest << " ms";
    KeysTo(frame, "key ctrl+a");
    const auto before = fs::last_write_time(out / names[2]);
    std::this_thread::sleep_for(1100ms);
    SaveSelectedAs(frame, "8-dialog-yes-to-all");
    ClickAt(dialog_, 25, 398);
    ClickAt(dialog_, 236, -25);
    const std::string again = FindWindow("^Zyn Lumora$", 10);
    ASSERT_FALSE(again.empty()) << "no replace question";
    KeysTo(again, "key alt+a");
    for (int wait = 0; wait < 100 && fs::last_write_time(out / names[2]) == before; ++wait)
        std::this_thread::sleep_for(100ms);
    std::this_thread::sleep_for(1s);
    Shot("9-replaced");
    for (const char* name : names) EXPECT_GT(fs::last_write_time(out / name), before) << name;
    const fs::path brighter = out / "Trip10.tif";
    const double meanAtZero = JdMean(atZero, 10000, 10000, 0, 0), meanAtOne = JdMean(brighter, 10000, 10000, 0, 0);
    std::printf("Trip10.tif mean at 0: %.1f, at +1.0: %.1f\n", meanAtZero, meanAtOne);
    EXPECT_GT(meanAtOne, meanAtZero + 10);
    EXPECT_EQ(JdIptc(brighter, "Caption-Abstract"), "Harbour at dawn");
    EXPECT_EQ(JdIptc(brighter, "Keywords"), "boats|fog|quay");
    const std::string turned = Capture("exiftool -s -s -s -ImageWidth -ImageHeight '" + (out / "Trip11.tif").string() + "'");
    const size_t cut = turnedBefore.find('\n');
    ASSERT_NE(cut, std::string::npos) << turnedBefore;
    EXPECT_EQ(turned, turnedBefore.substr(cut + 1) + "\n" + turnedBefore.substr(0, cut)) << "the turn is not in the file";
    EXPECT_NE(turnedBefore.substr(cut + 1), turnedBefore.substr(0, cut));
    EXPECT_NE(Capture("tiffinfo '" + (out / "Trip11.tif").string() + "' 2>&1 | grep -c 'Image Width: " +
                      turnedBefore.substr(cut + 1) + " Image Length: " + turnedBefore.substr(0, cut) + "'"),
              "0");

    // A JPEG batch: the second format.
    SaveSelectedAs(frame, "10-dialog-jpeg");
    ClickAt(dialog_, 236, 339);
    std::system("xdotool key Down Return");
    std::this_thread::sleep_for(500ms);
    ClickAt(dialog_, 25, 398);
    Shot("11-jpeg-chosen");
    ClickAt(dialog_, 236, -25);
    for (int wait = 0; wait < 100 && !fs::exists(out / "Trip11.jpg"); ++wait) std::this_thread::sleep_for(100ms);
    std::this_thread::sleep_for(1s);
    for (const char* name : {"Trip09.jpg", "Trip10.jpg", "Trip11.jpg"})
        EXPECT_EQ(Capture("djpeg '" + (out / name).string() + "' >/dev/null 2>&1; echo $?"), "0") << name;

    // As is, base Job with 3 digits: the files keep their own extensions.
    SaveSelectedAs(frame, "12-dialog-as-is");
    ClickAt(dialog_, 236, 339);
    std::system("xdotool key Down Return");
    std::this_thread::sleep_for(500ms);
    ClickAt(dialog_, 25, 398);
    ClickAt(dialog_, 299, 430);
    std::system("xdotool key ctrl+a type Job");
    ClickAt(dialog_, 157, 461);
    std::system("xdotool key ctrl+a type 3");
    ClickAt(dialog_, 182, 493);
    std::system("xdotool key ctrl+a type 1");
    Shot("13-as-is-job");
    ClickAt(dialog_, 236, -25);
    for (int wait = 0; wait < 100 && !fs::exists(out / "Job003.ZYR"); ++wait) std::this_thread::sleep_for(100ms);
    std::this_thread::sleep_for(1s);
    Shot("14-as-is-written");
    // The picture without changes is copied byte for byte; the raw images
    // with changes carry them in the copy beside the same sensor data.
    EXPECT_EQ(Sha(out / "Job001.JPG"), Sha(trip / "PIC03.JPG"));
    for (const auto& [copy, source] : {std::pair{"Job002.ZYR", "RAW01.ZYR"}, std::pair{"Job003.ZYR", "RAW02.ZYR"}}) {
        EXPECT_NE(Sha(out / copy), Sha(trip / source)) << copy << ": the changes are not in the copy";
        const std::string sensor = JdSensorBytes(trip / source);
        EXPECT_FALSE(sensor.empty()) << source;
        EXPECT_TRUE(JdSensorBytes(out / copy) == sensor) << copy << ": the sensor data changed";
    }
    // The second raw image's sound file beside the copies, under its own name.
    EXPECT_EQ(Sha(out / kTripSound), Sha(trip / kTripSound));
    EXPECT_EQ(WaitExit(p, 0ms), -1) << "the program ended";
}

// A preview of a raw image with a change: the close asks with the file's
// full path; Cancel keeps the window, No closes it leaving the file as it
// was; reopened, set to +1.0 and closed with Yes, the file takes the
// settings beside the same sensor data and shows +1.0 when opened again;
// Save As TIFF with the name shot gives shot.tif. Once in a plain folder,
// once in one whose name holds blanks and percent signs.
class SavePreviewJourney : public SaveJourney, public ::testing::WithParamInterface<std::string> {
protected:
    // The test's name holds a '/', so its temporary folder sits in one more.
    void TearDown() override {
        SaveJourney::TearDown();
        std::error_code ignored;
        fs::remove(root_.parent_path(), ignored);
    }
};

TEST_P(SavePreviewJourney, PreviewClose) {
    const fs::path trip = WriteTrip(GetParam());
    const fs::path out = root_ / "Out";
    fs::create_directories(out);
    fs::create_directories(SettingsFile().parent_path());
    {
        std::ofstream settings(SettingsFile());
        settings << "[Last Used]\nLastFileSaveAsDialogPath=" << out.string() << "\nSave\\ As\\ File\\ Type=1\n";
    }
    const fs::path raw = trip / "RAW01.ZYR";
    const std::string original = Sha(raw);
    const std::string sensor = JdSensorBytes(raw);
    ASSERT_FALSE(sensor.empty());
    Process p = Start({trip.string()});
    const std::string frame = FindWindow("^Zyn Lumora");
    ASSERT_FALSE(frame.empty()) << ReadFile(p.stderrFile);
    ASSERT_TRUE(WaitForName(frame, "Zyn Lumora - " + GetParam())) << WindowName(frame);
    EXPECT_FALSE(FindWindow("^Output Histogram$", 10).empty());
    const JourneyDay day{frame, out_};
    JdUncoverImageControls();
    std::this_thread::sleep_for(1s);

    // The preview's title, with or without the mark of a changed image.
    auto waitForPreview = [&] { return JdWaitTitlePrefix(day, "Zyn Lumora - RAW01.ZYR", 10); };
    auto openPreview = [&] {
        Process open = Start({raw.string()});
        EXPECT_EQ(WaitExit(open, kHandOver), 0) << ReadFile(open.stderrFile);
        EXPECT_TRUE(waitForPreview()) << WindowName(frame);
        std::this_thread::sleep_for(1s);
    };
    auto closeAndAnswer = [&](const std::string& keys, const std::string& shot) {
        KeysTo(frame, "key alt+f");
        std::system("xdotool key c");
        const std::string question = FindWindow("^Zyn Lumora$", 10);
        ASSERT_FALSE(question.empty()) << "no save question";
        Shot(shot);
        KeysTo(question, keys);
        std::this_thread::sleep_for(1s);
    };

    openPreview();
    KeysTo(frame, "key ctrl+r");  // a turn: the preview has a change
    std::this_thread::sleep_for(500ms);
    closeAndAnswer("key Escape", "preview-1-save-changes-question");
    EXPECT_EQ(WindowName(frame).rfind("Zyn Lumora - RAW01.ZYR", 0), 0u) << "Cancel closed the window";
    closeAndAnswer("key alt+n", "preview-2-answered-no");
    EXPECT_TRUE(WaitForName(frame, "Zyn Lumora - " + GetParam())) << WindowName(frame);
    EXPECT_EQ(Sha(raw), original) << "No changed the file";

    // The program answers the pings within a second while it opens, adjusts,
    // asks and writes.
    JdWatchdog watchdog(day, 12);
    openPreview();
    const JdBrightness plusOne = JdExposurePlusOne(day, "preview-3-exposure");
    closeAndAnswer("key alt+y", "preview-4-answered-yes");
    const double longest = watchdog.LongestMs();
    EXPECT_GE(longest, 0) << "the program answered no ping";
    EXPECT_LT(longest, 1000) << longest << " ms";
    EXPECT_TRUE(WaitForName(frame, "Zyn Lumora - " + GetParam())) << WindowName(frame);
    EXPECT_NE(Sha(raw), original) << "Yes wrote nothing";
    EXPECT_TRUE(JdSensorBytes(raw) == sensor) << "Yes changed the sensor data";

    // Opened again it shows +1.0; Save As, TIFF, the name shot.
    openPreview();
    const fs::path reopened = JdShot(day, "preview-5-reopened", 800ms);
    EXPECT_EQ(JdPixels(reopened, kJdBarExposure[0], kJdBarExposure[1], kJdBarExposure[2], kJdBarExposure[3]),
              plusOne.barAfter)
        << "the bar does not read +1.0";
    EXPECT_GT(JdMean(reopened, kJdPicture[0], kJdPicture[1], kJdPicture[2], kJdPicture[3]), plusOne.before + 10)
        << "the picture is not brighter";
    KeysTo(frame, "key alt+f");
    std::system("xdotool key a");
    const std::string dialog = FindWindow("^Save As$", 10);
    ASSERT_FALSE(dialog.empty()) << "no Save As dialog";
    std::this_thread::sleep_for(500ms);
    Shot("preview-6-save-as-dialog");
    EXPECT_EQ(WindowName(frame).rfind("Zyn Lumora - RAW01.ZYR", 0), 0u);
    ClickAt(dialog, 239, 332);  // the name field
    std::system("xdotool key ctrl+a type shot");
    std::this_thread::sleep_for(300ms);
    std::system("xdotool key Return");
    for (int wait = 0; wait < 100 && !fs::exists(out / "shot.tif"); ++wait) std::this_thread::sleep_for(100ms);
    std::this_thread::sleep_for(1s);
    Shot("preview-7-saved-as");
    ASSERT_TRUE(fs::exists(out / "shot.tif"));
    EXPECT_NE(Capture("tiffinfo '" + (out / "shot.tif").string() + "' 2>&1; echo status $?").find("status 0"),
              std::string::npos);
    EXPECT_EQ(WaitExit(p, 0ms), -1) << "the program ended";
}

INSTANTIATE_TEST_SUITE_P(Folders, SavePreviewJourney, ::testing::Values(std::string("Trip"), std::string("Trip 100% %s")),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             return info.param == "Trip" ? std::string("Plain") : std::string("BlanksAndPercent");
                         });

// One large image saved as TIFF and cancelled in the progress window while
// it renders: no file at the target, nothing left beside it, no message.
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
    std::this_thread::sleep_for(3s);
    ClickAt(frame, 700, 600);
    KeysTo(frame, "key ctrl+a");
    // On a loaded machine the save can end before the click reaches its
    // Cancel; such a try proves nothing either way, so the file it wrote is
    // removed and the save is started again.
    bool cancelled = false;
    for (int attempt = 0; attempt < 3 && !cancelled; ++attempt) {
        SaveSelectedAs(frame, "c1-dialog");
        ClickAt(dialog_, 236, -25);
        const std::string progress = FindWindow("^Saving TIFF File", 20);
        ASSERT_FALSE(progress.empty()) << "no progress window";
        ClickAt(progress, 159, 67);  // its Cancel button
        Shot("c2-progress-one-image");
        for (int wait = 0; wait < 100 && IsVisible("^Saving TIFF File"); ++wait) std::this_thread::sleep_for(100ms);
        std::this_thread::sleep_for(1s);
        cancelled = !fs::exists(out / "BIG.tif");
        if (!cancelled) {
            std::cerr << "the save ended before the cancel reached it; again\n";
            fs::remove(out / "BIG.tif");
        }
    }
    EXPECT_TRUE(cancelled) << "three saves ended before their cancel";
    Shot("c3-cancelled");
    EXPECT_FALSE(IsVisible("^Saving TIFF File"));
    EXPECT_FALSE(IsVisible("^Zyn Lumora$")) << "a message after the cancel";
    for (const auto& e : fs::directory_iterator(out)) ADD_FAILURE() << "left: " << e.path().filename();
    EXPECT_EQ(WaitExit(p, 0ms), -1) << "the program ended";
}

} // namespace
