// The photographer's whole day in one start of the program, on one folder
// (once named plainly, once with blanks and percent signs): the contact
// sheet (J1, its band dragged once more while the program is held), a raw
// file's preview (J2), previews opened from the sheet,
// adjusting a grey card and pasting its settings, Undo and Redo (J2b, J3,
// J4), adjusting, sharpening and captioning in a preview and on the sheet
// (J3b), saving numbered batches (J5) and closing changed previews, saving
// and saving as (J6). The watcher runs at its own period. No event holds
// the program's user-interface thread for a second from the start until
// the close, except while a progress window is up (the program measures
// it; the window manager's pings report alongside). Every
// step's screenshots go to the test's output folder, which the test names.
#include "JourneyStepsCommands.h"
#include "JourneyStepsSave.h"
#include "JourneyStepsSheet.h"

#include <chrono>
#include <fstream>
#include <memory>

namespace {

constexpr const char* kSound = "Sumura sound.WAV";

class WholeDay : public DayJourney, public ::testing::WithParamInterface<std::string> {
protected:
    // The test's name holds a '/', so its temporary folder sits in one more.
    void TearDown() override {
        DayJourney::TearDown();
        std::error_code ignored;
        fs::remove(root_.parent_path(), ignored);
    }

    // The folder of the day: the twenty pictures and the grey card; the two
    // raw images the batches save take a caption into their files, and a
    // sound file belongs to the second.
    static void WriteDayFolder(const fs::path& folder) {
        WriteCommandsJourneyFolder(folder);
        JdWriteCaptionableRaw(folder / "RAW11.ZYR");
        JdWriteCaptionableRaw(folder / "RAW12.ZYR");
        JdWriteSound(folder / kSound);
    }

    // The saves go to a folder of their own: numbered Trip from 9 with two
    // digits, 16-bit TIFF files with the working space's profile.
    void WriteSettings(const fs::path& out) const {
        fs::create_directories(out);
        fs::create_directories(SettingsFile().parent_path());
        std::ofstream(SettingsFile()) << "[Last Used]\nLastFileSaveAsDialogPath=" << out.string()
                                      << "\nSave\\ As\\ File\\ Type=1\nSave\\ As\\ Basename=Trip\n"
                                         "Save\\ As\\ Num\\ Digits=2\nSave\\ As\\ Start\\ From=9\n"
                                         "TIFF\\ 10-12\\ Bit=1\n"
                                         "Embed\\ RGB\\ Working\\ Space\\ Profile\\ in\\ TIFF\\ Files=1\n";
    }

    // Closes the active preview, answering No when it asks to save.
    void ClosePreview(CommandsJourney& j, const std::string& name) {
        ASSERT_TRUE(CjActivateTab(j, name)) << name;
        ASSERT_TRUE(CloseFromFileMenu(frame_)) << "File > Close did not go through the File menu";
        const auto closed = [&] {
            for (const std::string& tab : CjTabs(j))
                if (tab.rfind(name, 0) == 0) return false;
            return true;
        };
        // A preview saved since its last change closes without a question.
        std::string question;
        CjTry([&] { return closed() || !(question = FirstVisible("^Zyn Lumora$")).empty(); }, 4);
        if (!question.empty()) KeysTo(question, "key alt+n");
        EXPECT_TRUE(CjWaitFor(closed)) << name << " stays open";
    }
};

TEST_P(WholeDay, J1ToJ6) {
    const auto began = std::chrono::steady_clock::now();
    const std::string name = GetParam();
    const fs::path out = root_ / "Out", scratch = root_ / "Scratch";
    std::printf("screenshots of the day: %s\n", out_.c_str());
    WriteDayFolder(root_ / name);
    WriteSettings(out);
    fs::create_directories(scratch);
    const std::string greyCard = JdSha(root_ / name / "RAW00.ZYR");

    CommandsJourney j;
    j.folder = root_ / name;
    j.texts = out_ / "window-texts.txt";
    j.shots = out_;
    std::unique_ptr<CjPinger> pinger;
    CjProgressWatch progress;
    ASSERT_NO_FATAL_FAILURE(OpenSheet(name, {{"LUMORA_WINDOW_TEXTS", j.texts.string()}},
                                      [&] { pinger = std::make_unique<CjPinger>(frame_); }));
    j.frame = frame_;
    const JourneyDay day{frame_, out_, j.texts};
    JdSheet sheet;
    sheet.folder = j.folder;
    sheet.out = out;
    sheet.scratch = scratch;
    sheet.showTab = [&j](const std::string& title) { return CjActivateTab(j, title); };
    sheet.openFile = [this](const fs::path& file) {
        Process open = Start({file.string()});
        EXPECT_EQ(WaitExit(open, kHandOver), 0) << ReadFile(open.stderrFile);
    };

    // J1: the sheet.
    SheetInNameOrder();
    BandOverFirstRow();
    ClickEighth();
    BandOverFirstRowWhileHeld();
    ClickEighth();
    CopiedInAndDeleted();
    ZoomsAndStrip();

    // J2: a raw file's preview, closed again without its crop.
    ASSERT_NO_FATAL_FAILURE(PreviewOpens("VIEW01.ZYR"));
    PreviewZoomsAndQuality();
    ASSERT_NO_FATAL_FAILURE(PreviewCropsAndClosesUp());
    ASSERT_NO_FATAL_FAILURE(ClosePreview(j, "VIEW01.ZYR"));
    j.images = 22;
    // The close-up window of J2 stays over the Image Controls bar's tools
    // until closed; then the selection tool again.
    const std::string closeUp = FindWindow("^Close-up", 2);
    if (!closeUp.empty()) std::system(((BinDir() / "wmdelete").string() + " " + closeUp).c_str());
    CjChooseTool(j, kCjSelectionTool);

    // J2b, J3 and J4 on the grey card and the raw slides after it (J2
    // hid the bars over the Image Controls bar).
    ASSERT_NO_FATAL_FAILURE(CjSheetShown(j, false));
    std::printf("the sheet's canvas begins at %d\n", j.sheetTop);
    J2bDoubleClickOpensPreview(j);
    J2bSecondDoubleClickActivatesIt(j);
    J2bOpenSelectedImages(j);
    ASSERT_FALSE(HasFatalFailure());
    J3SelectGreyCard(j);
    J3ExposurePlusOne(j);
    J3Tungsten(j);
    J3ClickBalance(j);
    J3RotateClockwise(j);
    J3CopyAndPasteSettings(j);
    ASSERT_FALSE(HasFatalFailure());
    J4UndoAndRedo(j);
    ASSERT_FALSE(HasFatalFailure());

    // J3b on RAW05 and RAW06, whose previews J2b opened.
    J3bAdjust(day, sheet, CommandsJourney::kRaw05, CommandsJourney::kRaw06, {"RAW05.ZYR", "RAW06.ZYR"});
    ASSERT_FALSE(HasFatalFailure());

    // J5: a picture and the two raw images no step has changed yet. The
    // frame is made taller, so that the sheet's fourth row (where the raw
    // images are) shows whole; as wide as it was, so that the sheet keeps
    // its six columns.
    if (const std::optional<WindowBox> box = WindowGeometry(frame_))
        std::system(("xdotool windowsize --sync " + frame_ + " " + std::to_string(box->width) + " 1150").c_str());
    WaitStill(500ms);
    J5SaveBatches(day, sheet, {2, 19, 20, "JPEG03.JPG", "RAW11.ZYR", "RAW12.ZYR", kSound});
    ASSERT_FALSE(HasFatalFailure());

    // J6: the previews J2b opened are closed, the grey card's with the
    // changes of J3 without saving them; then a preview saved and saved as.
    ClosePreview(j, "RAW05.ZYR");
    ClosePreview(j, "RAW06.ZYR");
    J6CloseUnsaved(day, sheet, "RAW00.ZYR", "j6-grey-card");
    EXPECT_EQ(JdSha(j.folder / "RAW00.ZYR"), greyCard) << "the grey card's file changed";
    // The as-is batch of J5 left its type chosen: two up is TIFF.
    J6PreviewSaves(day, sheet, "RAW09.ZYR", "Up Up");

    const double longest = pinger->Stop();
    progress.Stop();
    std::printf("longest wait for a ping's answer: %.0f ms; progress windows seen %d times\n", longest,
                progress.Count());
    for (const std::string& title : progress.Titles()) std::printf("progress window: %s\n", title.c_str());
    // The pings' long waits are reported; a busy machine delays them too, so
    // the program's own figure is what counts.
    for (const CjStall& stall : pinger->Stalls()) {
        const double unexcused = progress.Unexcused(stall);
        // When into the day, to be found among the screenshots' times.
        const double at = stall.startMs - std::chrono::duration<double, std::milli>(began.time_since_epoch()).count();
        std::printf("a wait of %.0f ms at %.1f s into the day, %.0f ms of it without a progress window\n", stall.waitMs,
                    at / 1000, unexcused);
    }
    ExpectResponsive(proc_);
    CloseProgram();
    std::printf("the day took %.0f s\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
}

INSTANTIATE_TEST_SUITE_P(Folders, WholeDay, ::testing::Values(std::string("Trip"), std::string("Trip 100% %s")),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             return info.param == "Trip" ? std::string("Plain") : std::string("BlanksAndPercent");
                         });

} // namespace
