// The sheet's file commands on a share that may stop answering, its calls
// watched: the window's thread asks nothing of the share (each call it
// makes there is refused and told), held or not, and while the share is
// held the program answers a later start's ping and carries the command
// out once the share answers again.
//   - File > Open with the last folder on the share, held: the dialog
//     starts at home. (Where the share answers, the dialog starts there
//     and its tree lists it on the window's thread: the toolkit's own
//     listing of a folder shown in its dialog is the one exception, left
//     out here, as the share refuses every call of the window's thread.)
//   - Rename of every slide cancelled, Rename of a slide, Delete of a
//     slide to the wastebasket.
//   - A drop of a local file from another program's window onto the
//     share's sheet (copied into its folder, as the other program asks).
//
// Screenshots (tests/output/program/<test>/):
//   open-held.png        the Open dialog over a held share, at home
//   renamed.png          the sheet after both renames
//   deleted.png          the sheet after both deletes
//   dropped.png          the sheet after both drops
#include "HeldSource.h"
#include "ProgramFixture.h"

#include <memory>

namespace {

class HeldCommandsJourney : public ProgramTest {
protected:
    // A drag between two programs' windows is the desktop's, as a user has
    // it: under a window manager.
    static void SetUpTestSuite() {
        ProgramTest::SetUpTestSuite();
        if (!display_.empty()) StartWindowManager("openbox");
    }

    // The share lies two folders below any the Open dialog's tree lists on
    // its way home: the toolkit weighs each listed folder's entries.
    void SetUp() override {
        ProgramTest::SetUp();
        backing_ = root_ / "ShareBacking";
        share_ = root_ / "net" / "host" / "Share";
        home_ = root_ / "home";
        fs::create_directories(backing_);
        fs::create_directories(home_);
        for (const char* picture : {"PICTURE01.JPG", "PICTURE02.JPG", "SAMPLE01.ZYR"})
            fs::copy_file(sample_ / picture, backing_ / picture);
    }

    // The share goes before the test's folder: it lies inside.
    void TearDown() override {
        held_.reset();
        ProgramTest::TearDown();
    }

    // Why the share cannot be had here; "" once it serves.
    std::string MountShare() { return source_.Mount(backing_, share_, out_ / "heldsource.txt", true); }

    std::map<std::string, std::string> Env() const {
        return {{"HOME", home_.string()}, {"XDG_DATA_HOME", (root_ / "data").string()}};
    }

    // What a later start hears when it asks the running program whether it
    // is ready: "answer 1" from a window that answers.
    std::string AskReady() {
        Process ask = Start({"ask", "Ready"}, {}, {}, BinDir() / "instancepeer");
        WaitExit(ask, 15s);
        return ReadFile(ask.stderrFile);
    }

    // The program on the share's folder, its slides laid out; the frame.
    std::string StartOnShare(Process& program) {
        program = Start({share_.string()}, {}, Env());
        const std::string frame = FindWindow("^Zyn Lumora - Share$", 30);
        if (frame.empty()) return frame;
        if (!WaitForSheetCount(kPictures)) return "";
        WaitStill();
        return frame;
    }

    // Selects the slide alone by a click.
    static void SelectSlide(const std::string& frame, int slide) {
        const auto [x, y] = SlidePoint(frame, slide);
        DesktopPointer::Click(x, y);
        WaitForSelected(1);
    }

    // Whether a file of that name lies in a wastebasket: the share's own
    // or the user's.
    bool InTrash(const std::string& name) const {
        std::error_code ec;
        for (const fs::path& trash :
             {backing_ / ".Trash-0" / "files", backing_ / ".Trash" / "0" / "files", root_ / "data" / "Trash" / "files"})
            if (fs::exists(trash / name, ec)) return true;
        return false;
    }

    void Quit(Process& program, const std::string& frame) {
        EXPECT_EQ(QuitAnsweringNo(program, frame), 0) << ReadFile(program.stderrFile);
    }

    static constexpr int kPictures = 3;
    fs::path backing_, share_, home_;
    std::unique_ptr<HeldSource> held_ = std::make_unique<HeldSource>();
    HeldSource& source_ = *held_;
};

TEST_F(HeldCommandsJourney, OpenWithTheLastFolderOnTheShare) {
    fs::create_directories(SettingsFile().parent_path());
    std::ofstream(SettingsFile()) << "[Last Used]\nLastFileOpenDialogPath=" << share_.string() << "\n";
    std::ofstream(home_ / "HOMEPICTURE.JPG") << "x";
    if (const std::string why = MountShare(); !why.empty())
        GTEST_SKIP() << "NO HELD SOURCE ON THIS MACHINE, the journey did not run: " << why;
    Process program = Start({sample_.string()}, {}, Env());
    const std::string frame = FindWindow("^Zyn Lumora - Sample Folder$", 30);
    ASSERT_FALSE(frame.empty()) << ReadFile(program.stderrFile);
    ASSERT_TRUE(WaitForSampleSheet());

    // Held: the program answers while it weighs the folder, and the dialog
    // starts at home.
    ASSERT_TRUE(source_.Hold());
    KeysTo(frame, "key ctrl+o");
    EXPECT_NE(AskReady().find("answer 1"), std::string::npos) << "the program waits on the held share";
    std::string open = FindWindow("^Open Zyn Lumora", 30);
    ASSERT_FALSE(open.empty()) << "no Open dialog over the held share";
    const std::string owner = WindowName(open);
    EXPECT_TRUE(WaitUntil([&] {
        return ReadFile(CurrentTexts()).find("item " + owner + " | HOMEPICTURE.JPG") != std::string::npos;
    })) << "the dialog did not start at home\n"
        << ReadFile(CurrentTexts());
    Shoot(out_ / "open-held.png", 300ms);
    KeysTo(open, "key Escape");
    EXPECT_TRUE(WaitUntil([] { return !IsVisible("^Open Zyn Lumora"); }));
    ASSERT_TRUE(source_.Answer());
    EXPECT_EQ(source_.WindowThreadCalls(), "") << "the window's thread asked the share";

    Quit(program, frame);
}

TEST_F(HeldCommandsJourney, RenameASlideOnTheShare) {
    if (const std::string why = MountShare(); !why.empty())
        GTEST_SKIP() << "NO HELD SOURCE ON THIS MACHINE, the journey did not run: " << why;
    Process program;
    const std::string frame = StartOnShare(program);
    ASSERT_FALSE(frame.empty()) << ReadFile(program.stderrFile) << source_.WindowThreadCalls();

    // Edit > Rename of the first slide, then (the share held) of the next.
    const auto rename = [&](int slide, const std::string& name) {
        SelectSlide(frame, slide);
        KeysTo(frame, "key alt+e n");
        const std::string dialog = FindWindow("^Rename$", 10);
        ASSERT_FALSE(dialog.empty()) << "no Rename dialog";
        std::system(("xdotool windowfocus --sync " + dialog + " key ctrl+a type --delay 30 " + name).c_str());
        ClickControl("Rename", "Rename");
        EXPECT_TRUE(WaitUntil([&] { return !IsVisible("^Rename$"); }));
    };
    // A Rename of every slide, cancelled: nothing is renamed, and nothing
    // is asked of the share to put the names back.
    KeysTo(frame, "key ctrl+a");
    ASSERT_TRUE(WaitForSelected(kPictures));
    KeysTo(frame, "key alt+e n");
    const std::string asked = FindWindow("^Rename$", 10);
    ASSERT_FALSE(asked.empty()) << "no Rename dialog";
    KeysTo(asked, "key Escape");
    EXPECT_TRUE(WaitUntil([&] { return !IsVisible("^Rename$"); }));
    EXPECT_TRUE(WaitUntil([] { return !ProgressWindowUp(); }));
    EXPECT_TRUE(fs::exists(backing_ / "PICTURE01.JPG") && fs::exists(backing_ / "PICTURE02.JPG") &&
                fs::exists(backing_ / "SAMPLE01.ZYR"));
    EXPECT_EQ(source_.WindowThreadCalls(), "") << "the cancelled Rename asked the share on the window's thread";
    // A click on a slide of a selection keeps the selection (it may start
    // a drag): the slides are let go first.
    KeysTo(frame, "key ctrl+d");
    ASSERT_TRUE(WaitForSelected(0));

    rename(0, "RENAMED01.JPG");
    EXPECT_TRUE(WaitUntil([&] { return fs::exists(backing_ / "RENAMED01.JPG"); }))
        << "not renamed" << source_.WindowThreadCalls();
    EXPECT_FALSE(fs::exists(backing_ / "PICTURE01.JPG"));
    EXPECT_TRUE(WaitForSheetCount(kPictures));

    ASSERT_TRUE(source_.Hold());
    // The renamed slide sorts last: the first is now PICTURE02.JPG.
    rename(0, "RENAMED02.JPG");
    EXPECT_NE(AskReady().find("answer 1"), std::string::npos) << "the program waits on the held share";
    ASSERT_TRUE(source_.Answer());
    EXPECT_TRUE(WaitUntil([&] { return fs::exists(backing_ / "RENAMED02.JPG"); }, 30s))
        << "not renamed once the share answered" << source_.WindowThreadCalls();
    EXPECT_FALSE(fs::exists(backing_ / "PICTURE02.JPG"));
    EXPECT_TRUE(WaitForSheetCount(kPictures));
    WaitStill();
    Shoot(out_ / "renamed.png", 300ms);
    EXPECT_EQ(source_.WindowThreadCalls(), "") << "the window's thread asked the share";
    Quit(program, frame);
}

TEST_F(HeldCommandsJourney, DeleteASlideOnTheShare) {
    if (const std::string why = MountShare(); !why.empty())
        GTEST_SKIP() << "NO HELD SOURCE ON THIS MACHINE, the journey did not run: " << why;
    Process program;
    const std::string frame = StartOnShare(program);
    ASSERT_FALSE(frame.empty()) << ReadFile(program.stderrFile) << source_.WindowThreadCalls();

    // Delete of the first slide (Yes to the question), then (the share
    // held) of the next.
    const auto remove = [&] {
        SelectSlide(frame, 0);
        KeysTo(frame, "key Delete");
        const std::string question = FindWindow("^Zyn Lumora$", 10);
        ASSERT_FALSE(question.empty()) << "no question";
        KeysTo(question, "key alt+y");
        EXPECT_TRUE(WaitUntil([] { return !IsVisible("^Zyn Lumora$"); }));
    };
    remove();
    EXPECT_TRUE(WaitUntil([&] { return !fs::exists(backing_ / "PICTURE01.JPG"); }))
        << "not deleted" << source_.WindowThreadCalls();
    EXPECT_TRUE(InTrash("PICTURE01.JPG")) << "not in a wastebasket";
    EXPECT_TRUE(WaitForSheetCount(kPictures - 1));

    ASSERT_TRUE(source_.Hold());
    remove();
    EXPECT_NE(AskReady().find("answer 1"), std::string::npos) << "the program waits on the held share";
    ASSERT_TRUE(source_.Answer());
    EXPECT_TRUE(WaitUntil([&] { return !fs::exists(backing_ / "PICTURE02.JPG"); }, 30s))
        << "not deleted once the share answered" << source_.WindowThreadCalls();
    EXPECT_TRUE(InTrash("PICTURE02.JPG")) << "not in a wastebasket";
    EXPECT_TRUE(WaitForSheetCount(kPictures - 2));
    WaitStill();
    Shoot(out_ / "deleted.png", 300ms);
    EXPECT_EQ(source_.WindowThreadCalls(), "") << "the window's thread asked the share";
    Quit(program, frame);
}

TEST_F(HeldCommandsJourney, DropALocalFileOntoTheSharesSheet) {
    const fs::path local = root_ / "local";
    fs::create_directories(local);
    fs::copy_file(sample_ / "PICTURE01.JPG", local / "DROPPED01.JPG");
    fs::copy_file(sample_ / "PICTURE02.JPG", local / "DROPPED02.JPG");
    if (const std::string why = MountShare(); !why.empty())
        GTEST_SKIP() << "NO HELD SOURCE ON THIS MACHINE, the journey did not run: " << why;
    Process program;
    const std::string frame = StartOnShare(program);
    ASSERT_FALSE(frame.empty()) << ReadFile(program.stderrFile) << source_.WindowThreadCalls();
    std::system(("xdotool windowsize --sync " + frame + " 1100 900 windowmove --sync " + frame + " 0 0 >/dev/null 2>&1")
                    .c_str());
    WaitStill();

    // The file dragged from the other program's window to the middle of
    // the sheet and let go there: copied into the share's folder (the
    // other program offers a copy first).
    int shown = kPictures;
    // The other program is started and shown before the share may hold:
    // its toolkit looks at the machine's mounts as it starts, the held one
    // among them, and would wait for it.
    struct Source {
        Process process;
        std::string window;
    };
    const auto startSource = [&](const std::string& name) {
        Source source{Start({"File Source " + name, (local / name).string()}, {}, {}, BinDir() / "filesource"), ""};
        source.window = FindWindow("^File Source " + name + "$", 60);
        EXPECT_FALSE(source.window.empty()) << ReadFile(source.process.stderrFile);
        return source;
    };
    const auto drop = [&](Source source) {
        Process& other = source.process;
        const std::string& window = source.window;
        if (window.empty()) return;
        std::system(("xdotool windowmove --sync " + window + " 1200 700 >/dev/null 2>&1").c_str());
        const std::optional<WindowBox> box = WindowGeometry(window);
        ASSERT_TRUE(box);
        const int fromX = box->x + box->width / 2, fromY = box->y + box->height / 2;
        DesktopPointer::Press(fromX, fromY);
        for (const int step : {20, 60, 200, 600}) {
            DesktopPointer::MoveTo(fromX - step, fromY - step / 2);
            std::this_thread::sleep_for(kInputPause);
        }
        DesktopPointer::MoveTo(560, 600);
        std::this_thread::sleep_for(kInputPause);
        DesktopPointer::MoveTo(550, 600);
        std::this_thread::sleep_for(kInputPause);
        DesktopPointer::Release(550, 600);
        std::system((BinDir() / "wmdelete").string().append(" " + window).c_str());
        WaitExit(other, 30s);
    };
    drop(startSource("DROPPED01.JPG"));
    EXPECT_TRUE(WaitUntil([&] { return fs::exists(backing_ / "DROPPED01.JPG"); }, 30s))
        << "not dropped" << source_.WindowThreadCalls();
    EXPECT_TRUE(fs::exists(local / "DROPPED01.JPG")) << "not copied";
    EXPECT_TRUE(WaitForSheetCount(++shown));

    Source second = startSource("DROPPED02.JPG");
    ASSERT_TRUE(source_.Hold());
    drop(std::move(second));
    EXPECT_NE(AskReady().find("answer 1"), std::string::npos) << "the program waits on the held share";
    ASSERT_TRUE(source_.Answer());
    EXPECT_TRUE(WaitUntil([&] { return fs::exists(backing_ / "DROPPED02.JPG"); }, 30s))
        << "not dropped once the share answered" << source_.WindowThreadCalls();
    EXPECT_TRUE(fs::exists(local / "DROPPED02.JPG")) << "not copied";
    EXPECT_TRUE(WaitForSheetCount(++shown));
    WaitStill();
    Shoot(out_ / "dropped.png", 300ms);
    EXPECT_EQ(source_.WindowThreadCalls(), "") << "the window's thread asked the share";
    Quit(program, frame);
}

} // namespace
