// Click balance and the saves out of the program over a share (a held
// source: a FUSE file system that can stop answering, and that refuses and
// tells every call from the program's window thread):
//   - watched: a click balance on the raw slide and in the raw picture's
//     preview, the preview's Save As into a local folder (a new name, then
//     the same: the replace question), Save Selected As of the share's slides into a local folder
//     (TIFF, then again over the files it wrote: the replace question):
//     the window's thread asks the share nothing; the files are whole
//     (tiffinfo);
//   - unwatched: Save Selected As into the share itself (the picker's
//     folder tree lists the share on the window's thread: the toolkit's
//     own dialog listing the folder the user opens in it, the one
//     exception, which a watched source would refuse);
//   - held: the picker's last folder on the held share opens the picker
//     all the same; a click balance on the held raw slide; a Save
//     Selected As whose pictures lie on the held share: the program answers
//     meanwhile, the click is said not to answer, the progress window's
//     Cancel ends the batch once the source answers.
//
// Screenshots (tests/output/program/<test>/):
//   balanced-slide.png     the raw slide after its click balance
//   balanced-preview.png   the raw picture's preview after its click balance
//   preview-replace-question.png  the preview's Save As over its own copy
//   saved-local.png        the sheet after the batch into the local folder
//   replace-question.png   the replace question of the second batch
//   picker-share.png       the picker opened on the share (unwatched)
//   held-click-said.png    the word that the held place does not answer
//   held-progress.png      the batch's progress window while the source
//                          is held, Cancel pressed
//   held-cancelled.png     the sheet once the cancelled batch ended
#include "HeldSource.h"
#include "ProgramFixture.h"

#include <fstream>

namespace {

// The pictures of the share: two finished ones and a raw grey card, which
// takes a click balance.
constexpr int kExportPictures = 3;
constexpr int kExportRawSlide = 2;
const char* const kExportShare[] = {"PICTURE01.JPG", "PICTURE02.JPG", "ZCARD.ZYR"};
// The Image Controls bar's balance text and its tools (selection first,
// click balance third).
constexpr int kExportBalanceText = 1173;
constexpr int kExportSelectionTool = 0, kExportClickTool = 2;

class ExportJourney : public ProgramTest {
protected:
    // A runtime folder of its own, so that the ping meets this program.
    std::map<std::string, std::string> Runtime() const {
        const fs::path folder = root_ / "rt";
        fs::create_directories(folder);
        fs::permissions(folder, fs::perms::owner_all);
        return {{"XDG_RUNTIME_DIR", folder.string()}};
    }
    // Whether the running program's window loop answers a ping.
    std::string AskReady(const std::map<std::string, std::string>& env) {
        auto withDisplay = env;
        withDisplay["DISPLAY"] = display_;
        Process ask = Start({"ask", "Ready"}, {}, withDisplay, BinDir() / "instancepeer");
        WaitExit(ask, 15s);
        return ReadFile(ask.stderrFile);
    }
    bool Answers(const std::map<std::string, std::string>& env) {
        return AskReady(env).find("answer 1") != std::string::npos;
    }

    // The share's pictures in a backing folder, the settings' last save
    // folder and file type (TIFF).
    fs::path MakeShare(const fs::path& lastFolder) {
        const fs::path backing = root_ / "ShareBacking";
        fs::create_directories(backing);
        fs::copy_file(sample_ / kExportShare[0], backing / kExportShare[0]);
        fs::copy_file(sample_ / kExportShare[1], backing / kExportShare[1]);
        // A grey card with a cast, whose every point takes a click balance.
        const std::string card = (BinDir() / "zyrwrite").string() + " --sample '" +
                                 (backing / kExportShare[2]).string() +
                                 "' --settings-data --tag-word 0 --grey-cast 1.2,0.8 --sensor 320x240 --thumb 160x120"
                                 " >/dev/null";
        EXPECT_EQ(std::system(card.c_str()), 0) << card;
        fs::create_directories(SettingsFile().parent_path());
        std::ofstream(SettingsFile()) << "[Last Used]\nLastFileSaveAsDialogPath=" << lastFolder.string()
                                      << "\nSave\\ As\\ File\\ Type=1\n";
        return backing;
    }

    static std::string BalanceText() {
        const std::string rest =
            WindowText(CurrentTexts(), "control Image Controls | " + std::to_string(kExportBalanceText) + " | ");
        const size_t bar = rest.rfind(" | ");
        return bar == std::string::npos ? rest : rest.substr(0, bar);
    }
    static void ChooseTool(int place) {
        const std::string bar = FindWindow("^Image Controls$", 5);
        const std::optional<WindowBox> box = WindowGeometry(bar);
        ASSERT_TRUE(box) << "no Image Controls bar";
        // The other floating bars may lie over it.
        std::system(("xdotool windowraise " + bar).c_str());
        WaitStill();
        // The first click may only bring the bar forward.
        for (int i = 0; i < 2; ++i) DesktopPointer::Click(box->x + 12 + 37 * place, box->y + 36);
    }
    // The middle of a slide's picture.
    static std::pair<int, int> SlideMiddle(const std::string& frame, int index) {
        SlidePoint(frame, index);
        const std::optional<WindowBox> slide = SlidePlace(CurrentTexts(), index);
        if (!slide) return {0, 0};
        return {slide->x + slide->width / 2, slide->y + slide->height / 2};
    }

    // A message the step did not expect is a failure; closed, so that the
    // journey goes on.
    static void NoMessage(const std::string& step) {
        const std::string box = FirstVisible("^Zyn Lumora$");
        if (box.empty()) return;
        std::string said;
        std::istringstream in(ReadFile(CurrentTexts()));
        for (std::string line; std::getline(in, line);)
            if (line.rfind("message ", 0) == 0) said += line + "\n";
        ADD_FAILURE() << "a message after " << step << ": " << said;
        KeysTo(box, "key Return");
        WaitUntil([] { return !IsVisible("^Zyn Lumora$"); }, 10s);
    }

    // File > Save Selected As: the picker's window; empty when none came.
    static std::string OpenSaveSelected(const std::string& frame) {
        EXPECT_TRUE(OpenMenu(frame, "key alt+f", "File"));
        Keys("key l");
        return FindWindow("^Save Selected As$", 30);
    }
    static bool SaveFilesIn(const fs::path& folder) {
        return ClickControl("Save Selected As", "Save Files in \"" + folder.filename().string() + "\"");
    }
    // Every picture of the share written as TIFF into the folder, whole.
    static void ExpectWritten(const fs::path& folder, const std::map<fs::path, fs::file_time_type>& was = {}) {
        for (const char* picture : kExportShare) {
            const fs::path tif = folder / (fs::path(picture).stem().string() + ".tif");
            const bool written = WaitUntil(
                [&] {
                    if (!fs::exists(tif)) return false;
                    const auto it = was.find(tif);
                    return it == was.end() || fs::last_write_time(tif) != it->second;
                },
                60s);
            EXPECT_TRUE(written) << tif << " not written";
            if (!written) continue;
            WaitUntil([] { return !IsVisible("^Saving TIFF File"); }, 60s);
            const std::string info = Capture("tiffinfo '" + tif.string() + "' 2>&1; echo status $?");
            EXPECT_NE(info.find("Image Width: "), std::string::npos) << info;
            EXPECT_NE(info.find("status 0"), std::string::npos) << info;
        }
    }
};

} // namespace

TEST_F(ExportJourney, TheWindowsThreadAsksNothingOfTheShareAsItBalancesAndSaves) {
    const fs::path out = root_ / "Out", share = root_ / "net" / "host" / "Share";
    fs::create_directories(out);
    const fs::path backing = MakeShare(out);
    HeldSource source;
    if (const std::string why = source.Mount(backing, share, out_ / "heldsource.txt", true); !why.empty())
        GTEST_SKIP() << "NO HELD SOURCE ON THIS MACHINE, the journey did not run: " << why;

    Process p = Start({share.string()}, {}, Runtime());
    const std::string frame = FindWindow("^Zyn Lumora - Share$", 30);
    ASSERT_FALSE(frame.empty()) << ReadFile(p.stderrFile) << source.WindowThreadCalls();
    ASSERT_TRUE(WaitForSheetCount(kExportPictures)) << source.WindowThreadCalls();
    WaitStill();
    // What the window's thread asked of the share since the last step.
    size_t told = source.WindowThreadCalls().size();
    const auto asksNothing = [&](const std::string& step) {
        const std::string calls = source.WindowThreadCalls();
        EXPECT_EQ(calls.substr(std::min(told, calls.size())), "") << "the window's thread asked the share in " << step;
        told = calls.size();
    };

    // A click balance on the raw slide.
    const auto [rawX, rawY] = SlideMiddle(frame, kExportRawSlide);
    DesktopPointer::Click(rawX, rawY);
    ASSERT_TRUE(WaitForSelected(1));
    const std::string before = BalanceText();
    ChooseTool(kExportClickTool);
    DesktopPointer::Click(rawX, rawY);
    EXPECT_TRUE(WaitUntil([] { return BalanceText() == "Click"; }, 30s))
        << "the slide's click balance gave " << BalanceText() << ", before " << before;
    NoMessage("the slide's click balance");
    Shoot(out_ / "balanced-slide.png", 300ms);
    asksNothing("the slide's click balance");
    ChooseTool(kExportSelectionTool);
    // Undone, the raw picture's preview opened and balanced there; closed
    // without its change.
    KeysTo(frame, "key ctrl+z");
    EXPECT_TRUE(WaitUntil([&] { return BalanceText() == before; }, 30s)) << BalanceText();
    DesktopPointer::Clicks(rawX, rawY, 2);
    ASSERT_TRUE(WaitForName(frame, "Zyn Lumora - ZCARD.ZYR", 60)) << WindowName(frame);
    WaitStill();
    ChooseTool(kExportClickTool);
    const std::optional<WindowBox> frameBox = WindowGeometry(frame);
    ASSERT_TRUE(frameBox);
    DesktopPointer::Click(frameBox->x + frameBox->width / 2, frameBox->y + frameBox->height / 2);
    EXPECT_TRUE(WaitUntil([] { return BalanceText() == "Click"; }, 30s))
        << "the preview's click balance gave " << BalanceText();
    NoMessage("the preview's click balance");
    Shoot(out_ / "balanced-preview.png", 300ms);
    asksNothing("the preview's click balance");
    ChooseTool(kExportSelectionTool);
    // Save As from the preview (TIFF, the settings' type) into the local
    // folder, then again under the same name: the replace question, Yes.
    const fs::path shot = out / "shot.tif";
    for (int round = 0; round < 2; ++round) {
        fs::file_time_type was{};
        if (round == 1) fs::last_write_time(shot, was = fs::last_write_time(shot) - 5s);
        EXPECT_TRUE(OpenMenu(frame, "key alt+f", "File"));
        Keys("key a");
        const std::string dialog = FindWindow("^Save As$", 30);
        ASSERT_FALSE(dialog.empty()) << "no Save As dialog";
        // The toolkit's file dialog names none of its parts in the window
        // texts: its name field is clicked at its place once it stands still.
        WaitStill();
        ClickAt(dialog, 239, 373);
        Keys("key ctrl+a");
        Keys("type shot");
        WaitStill();
        Keys("key Return");
        if (round == 1) {
            const std::string replace = FindWindow("^Zyn Lumora$", 30);
            EXPECT_FALSE(replace.empty()) << "no replace question";
            Shoot(out_ / "preview-replace-question.png", 300ms);
            if (!replace.empty()) KeysTo(replace, "key alt+y");
        }
        EXPECT_TRUE(WaitUntil([&] { return fs::exists(shot) && fs::last_write_time(shot) != was; }, 60s))
            << "Save As did not write " << shot;
        EXPECT_TRUE(WaitUntil([] { return !IsVisible("^Saving TIFF File"); }, 60s));
        NoMessage("the preview's Save As");
        const std::string info = Capture("tiffinfo '" + shot.string() + "' 2>&1; echo status $?");
        EXPECT_NE(info.find("Image Width: "), std::string::npos) << info;
        EXPECT_NE(info.find("status 0"), std::string::npos) << info;
    }
    fs::remove(shot);
    asksNothing("the preview's Save As");
    EXPECT_TRUE(CloseFromFileMenu(frame));
    if (const std::string question = FindWindow("^Zyn Lumora$", 10); !question.empty()) KeysTo(question, "key alt+n");
    ASSERT_TRUE(WaitForName(frame, "Zyn Lumora - Share", 30)) << WindowName(frame);

    // Save Selected As of every slide into the local folder.
    KeysTo(frame, "key ctrl+a");
    ASSERT_TRUE(WaitForSelected(kExportPictures));
    ASSERT_FALSE(OpenSaveSelected(frame).empty()) << source.WindowThreadCalls();
    ASSERT_TRUE(SaveFilesIn(out));
    ExpectWritten(out);
    Shoot(out_ / "saved-local.png", 300ms);
    asksNothing("Save Selected As");
    // Again over the files it wrote: the replace question, Yes to All.
    std::map<fs::path, fs::file_time_type> was;
    for (const auto& e : fs::directory_iterator(out))
        fs::last_write_time(e.path(), was[e.path()] = fs::last_write_time(e.path()) - 5s);
    ASSERT_FALSE(OpenSaveSelected(frame).empty());
    ASSERT_TRUE(SaveFilesIn(out));
    const std::string question = FindWindow("^Zyn Lumora$", 30);
    EXPECT_FALSE(question.empty()) << "no replace question";
    Shoot(out_ / "replace-question.png", 300ms);
    if (!question.empty()) KeysTo(question, "key alt+a");
    ExpectWritten(out, was);
    asksNothing("Save Selected As over its files");

    EXPECT_EQ(source.WindowThreadCalls(), "") << "the window's thread asked the share";
    EXPECT_EQ(WaitExit(p, 0ms), -1) << "the program ended";
}

TEST_F(ExportJourney, AHeldShareKeepsTheProgramAnsweringAsItBalancesAndSaves) {
    const fs::path out = root_ / "Out", share = root_ / "net" / "host" / "Share";
    fs::create_directories(out);
    const fs::path backing = MakeShare(share);
    HeldSource source;
    if (const std::string why = source.Mount(backing, share, out_ / "heldsource.txt"); !why.empty())
        GTEST_SKIP() << "NO HELD SOURCE ON THIS MACHINE, the journey did not run: " << why;
    const auto env = Runtime();

    Process p = Start({share.string()}, {}, env);
    const fs::path texts = CurrentTexts();
    std::string frame = FindWindow("^Zyn Lumora - Share$", 30);
    ASSERT_FALSE(frame.empty()) << ReadFile(p.stderrFile);
    ASSERT_TRUE(WaitForSheetCount(kExportPictures));
    WaitStill();
    KeysTo(frame, "key ctrl+a");
    ASSERT_TRUE(WaitForSelected(kExportPictures));

    // Save Selected As into the share itself, where the picker starts (its
    // folder tree lists the share: the toolkit's own calls on the window's
    // thread, which a watched source would refuse). The copies are taken
    // away again.
    ASSERT_FALSE(OpenSaveSelected(frame).empty());
    WaitStill();
    Shoot(out_ / "picker-share.png", 300ms);
    ASSERT_TRUE(SaveFilesIn(share));
    ExpectWritten(backing);
    for (const char* picture : kExportShare) fs::remove(backing / (fs::path(picture).stem().string() + ".tif"));
    ASSERT_TRUE(WaitForSheetCount(kExportPictures));
    KeysTo(frame, "key ctrl+a");
    ASSERT_TRUE(WaitForSelected(kExportPictures));

    // The picker whose last folder lies on the held share comes all the
    // same.
    ASSERT_TRUE(source.Hold());
    EXPECT_TRUE(OpenMenu(frame, "key alt+f", "File"));
    Keys("key l");
    EXPECT_FALSE(FindWindow("^Save Selected As$", 60).empty()) << "no picker over the held share's folder";
    EXPECT_TRUE(Answers(env)) << "the program waits on the picker's folder";
    ClickControl("Save Selected As", "Cancel");
    EXPECT_TRUE(WaitUntil([] { return !IsVisible("^Save Selected As$"); }, 30s));

    // A click balance on the held raw slide (while the sheet is drawn
    // again over the picker's place): the program answers, and says the
    // place does not answer once its bound is over.
    const auto [rawX, rawY] = SlideMiddle(frame, kExportRawSlide);
    // A press on a selected slide keeps the selection: the background first.
    DesktopPointer::Click(rawX, rawY + 300);
    EXPECT_TRUE(WaitForSelected(0));
    DesktopPointer::Click(rawX, rawY);
    EXPECT_TRUE(WaitForSelected(1));
    ChooseTool(kExportClickTool);
    DesktopPointer::Click(rawX, rawY);
    EXPECT_TRUE(Answers(env)) << "the program waits on the held slide's click balance";
    // The image's data may be there already (the balance is done), else
    // the word comes once the bound is over.
    const bool said = WaitUntil(
        [&] { return ReadFile(texts).find("does not answer") != std::string::npos || BalanceText() == "Click"; }, 60s);
    EXPECT_TRUE(said) << "neither the balance nor the word that the held place does not answer";
    if (said && BalanceText() != "Click") {
        Shoot(out_ / "held-click-said.png", 300ms);
        Keys("key Return");
        EXPECT_TRUE(WaitUntil([&] { return ReadFile(texts).find("does not answer") == std::string::npos; }, 30s));
    }
    ASSERT_TRUE(source.Answer());
    ChooseTool(kExportSelectionTool);

    // Started again with the local folder as the last one: Save Selected As
    // of the share's slides, the share held as the batch begins.
    ASSERT_EQ(QuitAnsweringNo(p, frame), 0) << ReadFile(p.stderrFile);
    std::ofstream(SettingsFile()) << "[Last Used]\nLastFileSaveAsDialogPath=" << out.string()
                                  << "\nSave\\ As\\ File\\ Type=1\n";
    Process again = Start({share.string()}, {}, env);
    frame = FindWindow("^Zyn Lumora - Share$", 30);
    ASSERT_FALSE(frame.empty()) << ReadFile(again.stderrFile);
    ASSERT_TRUE(WaitForSheetCount(kExportPictures));
    WaitStill();
    KeysTo(frame, "key ctrl+a");
    ASSERT_TRUE(WaitForSelected(kExportPictures));
    ASSERT_FALSE(OpenSaveSelected(frame).empty());
    ASSERT_TRUE(source.Hold());
    ASSERT_TRUE(SaveFilesIn(out));
    EXPECT_FALSE(FindWindow("^Saving TIFF File", 30).empty()) << "no progress window over the held batch";
    EXPECT_TRUE(Answers(env)) << "the program waits on the held batch";
    EXPECT_TRUE(ClickControl("Saving TIFF File", "Cancel")) << "the progress window's Cancel is not there";
    Shoot(out_ / "held-progress.png", 300ms);
    EXPECT_TRUE(Answers(env)) << "the program waits on the held batch after its Cancel";
    ASSERT_TRUE(source.Answer());
    EXPECT_TRUE(WaitUntil([] { return !IsVisible("^Saving TIFF File"); }, 60s)) << "the cancelled batch did not end";
    Shoot(out_ / "held-cancelled.png", 300ms);
    int written = 0;
    for (const auto& e : fs::directory_iterator(out)) written += e.path().extension() == ".tif";
    EXPECT_LT(written, kExportPictures) << "the batch went on after its Cancel";
    EXPECT_EQ(WaitExit(again, 0ms), -1) << "the program ended";
}
