// The window manager's close of the frame (its close box, Alt+F4) given
// while work runs behind a progress window, which holds the frame disabled:
// a raw picture's preview rendering, and Save Selected As writing TIFF
// copies of several raw pictures. The close is kept and carried out once the
// work is over, as a close given at rest is: with nothing changed the
// program ends; a changed sheet asks its question first. The work is never
// cut short by it: the render shows, the copies are all written.
//
// The work is made long (large raw pictures, the better quality, one
// processor) so that the close reaches the program while its progress window
// is up; the journey checks that it did (a ping sent after the close is
// answered while the window is still mapped) and skips when the machine was
// quicker than that.
//
// Screenshots (tests/output/program/<test>/):
//   close-during-render.png   the render's progress window just after the
//                             close was sent
//   close-during-export.png   the export's progress window just after it
//   question-after-export.png the changed sheet's question once the copies
//                             are written
#include "JourneyStepsSave.h"

namespace {

class CloseDuringWorkJourney : public ProgramTest {
protected:
    // Raw pictures of a camera's full size, each taking seconds to render.
    static void WriteLargeRaws(const fs::path& folder, std::initializer_list<const char*> names) {
        fs::create_directories(folder);
        const std::string zyrwrite = (BinDir() / "zyrwrite").string();
        for (const char* name : names)
            ASSERT_EQ(std::system((zyrwrite + " --sample '" + (folder / name).string() +
                                   "' --sensor 4000x2800 --settings-data --tag-word 0 > /dev/null")
                                      .c_str()),
                      0);
    }

    // The work's slow settings, and where Save Selected As saves.
    void WriteSettings(const fs::path& saveFolder) {
        fs::create_directories(SettingsFile().parent_path());
        std::ofstream(SettingsFile()) << "[Last Used]\nImage quality option=1\nLastFileSaveAsDialogPath="
                                      << saveFolder.string() << "\nSave\\ As\\ File\\ Type=1\n";
    }

    static std::map<std::string, std::string> OneProcessor() { return {{"LUMORA_CPU_COUNT", "1"}}; }

    // Sends the window manager's close to the frame once a progress window
    // is shown. Whether the program took the close while it still was: a ping
    // sent after the close is answered after the close was taken, and the
    // program unmaps its progress window before any later answer, so a
    // window still mapped then was up when the close came.
    bool CloseWhileProgressUp(const std::string& frame, const fs::path& shot) {
        // On the display: a window the program made but the display does not
        // show yet is of no use to the check below.
        if (!WaitUntil([] { return ::ProgressWindowUp(); }, 120s)) {
            ADD_FAILURE() << "no progress window came";
            return false;
        }
        std::system((BinDir() / "wmdelete").string().append(" " + frame).c_str());
        const std::string pings = Capture((BinDir() / "wmping").string() + " " + frame + " 1 2>/dev/null");
        const bool up = ::ProgressWindowUp();
        Shoot(shot, 0ms);
        EXPECT_EQ(pings.find("answered 0"), std::string::npos) << "the program stopped answering: " << pings;
        return up;
    }
};

TEST_F(CloseDuringWorkJourney, ACloseDuringARawPreviewsRenderEndsTheProgramAfterIt) {
    const fs::path big = root_ / "Big";
    WriteLargeRaws(big, {"RAW1.ZYR"});
    WriteSettings(root_);
    Process p = Start({big.string()}, {}, OneProcessor());
    const std::string frame = FindWindow("^Zyn Lumora", 60);
    ASSERT_FALSE(frame.empty()) << ReadFile(p.stderrFile);
    ASSERT_TRUE(WaitForName(frame, "Zyn Lumora - Big")) << WindowName(frame);
    ASSERT_TRUE(WaitForSheetCount(1));
    WaitNoProgressWindow();
    // The preview is opened as a file manager's double-click opens it.
    Process later = Start({(big / "RAW1.ZYR").string()});
    ASSERT_EQ(WaitExit(later, kHandOver), 0) << ReadFile(later.stderrFile);
    if (!CloseWhileProgressUp(frame, out_ / "close-during-render.png")) {
        WaitNoProgressWindow();
        std::system((BinDir() / "wmdelete").string().append(" " + frame).c_str());
        WaitExit(p, 60s);
        GTEST_SKIP() << "the render ended before the close reached the program";
    }
    // The render goes on to its end; nothing is changed, so the kept close
    // ends the program then, asking nothing.
    EXPECT_EQ(WaitExit(p, 120s), 0) << "the close was dropped: " << VisibleWindowNames() << "\n"
                                    << ReadFile(p.stderrFile);
}

TEST_F(CloseDuringWorkJourney, ACloseDuringSaveSelectedAsIsCarriedOutAfterTheCopiesAreWritten) {
    const fs::path shoot = root_ / "Shoot", out = root_ / "Out";
    WriteLargeRaws(shoot, {"RAW1.ZYR", "RAW2.ZYR", "RAW3.ZYR"});
    fs::create_directories(out);
    WriteSettings(out);
    Process p = Start({shoot.string()}, {}, OneProcessor());
    const std::string frame = FindWindow("^Zyn Lumora", 60);
    ASSERT_FALSE(frame.empty()) << ReadFile(p.stderrFile);
    ASSERT_TRUE(WaitForName(frame, "Zyn Lumora - Shoot")) << WindowName(frame);
    ASSERT_TRUE(WaitForSheetCount(3));
    WaitNoProgressWindow();

    // The sheet is changed (a tag), so that the close has a question to ask.
    const JourneyDay day{frame, out_, CurrentTexts()};
    ClickAt(frame, 700, 600);
    KeysTo(frame, "key ctrl+a");
    ASSERT_TRUE(WaitForSelected(3));
    KeysTo(frame, "key ctrl+f");

    ASSERT_FALSE(JdOpenSaveSelected(day, "save-selected-dialog").empty());
    ASSERT_TRUE(JdSaveFilesIn(out));
    if (!CloseWhileProgressUp(frame, out_ / "close-during-export.png")) {
        WaitNoProgressWindow();
        GTEST_SKIP() << "the export ended before the close reached the program";
    }

    // The copies are all written, then the close asks about the changed
    // sheet; No ends the program.
    std::string question;
    int ended = -1;
    WaitUntil([&] { return (ended = WaitExit(p, 0ms)) != -1 || !(question = FirstVisible("^Zyn Lumora$")).empty(); },
              180s);
    Shoot(out_ / "question-after-export.png", 300ms);
    for (const char* name : {"RAW1.tif", "RAW2.tif", "RAW3.tif"})
        EXPECT_TRUE(fs::exists(out / name)) << name << " was not written before the close was carried out";
    ASSERT_EQ(ended, -1) << "the program ended without asking about the changed sheet: " << ReadFile(p.stderrFile);
    ASSERT_FALSE(question.empty()) << "the close was dropped: " << VisibleWindowNames() << "\n"
                                   << ReadFile(p.stderrFile);
    EXPECT_FALSE(ProgressWindowUp()) << "the question came while the export ran";
    KeysTo(question, "key alt+n");
    EXPECT_EQ(WaitExit(p, 60s), 0) << ReadFile(p.stderrFile);
    for (const char* name : {"RAW1.tif", "RAW2.tif", "RAW3.tif"}) {
        const std::string info = Capture("tiffinfo '" + (out / name).string() + "' 2>&1; echo status $?");
        EXPECT_NE(info.find("status 0"), std::string::npos) << name << ": " << info;
    }
}

} // namespace
