// A quit that a document's question cancels leaves the program as it was
// before File > Exit: its frame's title goes on following the active
// window, and a later start (a file manager's double-click) still hands its
// path over and ends, however often a quit was cancelled and whichever
// question cancelled it. A path handed over during a question of a quit
// that a later question cancels is shown all the same.
//
// Screenshots (tests/output/program/<test>/):
//   partly-cancelled-quit.png  the sheet closed by its question's No and
//                              shown anew (a later start handed its folder
//                              over during that question), the raw file's
//                              preview left by its Cancel
//   handed-over-after-quit.png the folder a later start handed over after
//                              two cancelled quits, in front
//   asked-folder-handed-over.png the quit's question about the sample
//                              folder, the same folder handed over behind it
//   asked-folder-shown-again.png the sample folder shown anew after No
//   asked-picture-handed-over.png Ctrl+W's question about the changed
//                              preview of a raw file outside the folder,
//                              the same file handed over behind it
//   asked-picture-shown-again.png the raw file's preview shown anew after
//                              No, unchanged, in front
#include "JourneyStepsCommands.h"

namespace {

class CancelledQuitJourney : public ProgramTest {
protected:
    // The question a document asks (a window titled as the program) that is
    // up now, other than the one given; "" when none comes within the time.
    static std::string QuestionOtherThan(const std::string& answered, int seconds = 15) {
        std::string found;
        WaitUntil(
            [&] {
                found = FirstVisible("^Zyn Lumora$");
                return !found.empty() && found != answered;
            },
            std::chrono::seconds(seconds), [] { return std::string("no question of a document came"); });
        return found != answered ? found : std::string();
    }

    // File > Exit by its keys, up to the first question: its window, "" when
    // none came. A press that reached the frame before the menu had the
    // keyboard does nothing, and is made again.
    static std::string ExitToQuestion(const std::string& frame) {
        if (!OpenMenu(frame, "key alt+f", "File")) return "";
        for (int press = 0; press < 3; ++press) {
            Keys("key x");
            const std::string question = QuestionOtherThan("", 5);
            if (!question.empty()) return question;
        }
        return "";
    }

    // Answers a question and waits until it is gone.
    static void Answer(const std::string& question, const std::string& keys) {
        KeysTo(question, keys);
        EXPECT_TRUE(WaitUntil([&] { return FirstVisible("^Zyn Lumora$") != question; }))
            << "the question stays up after " << keys;
    }

    // A later start with the path, as a file manager's double-click makes
    // it: whether it handed the path over and ended.
    bool HandOver(const fs::path& path) {
        Process later = Start({path.string()});
        const int status = WaitExit(later, kHandOver);
        EXPECT_EQ(status, 0) << "the later start with " << path
                             << (status == -1 ? " is still waiting for the first instance"
                                              : " ended with " + std::to_string(status))
                             << "; it wrote: " << ReadFile(later.stderrFile);
        return status == 0;
    }

    // Waits until the frame's title starts with the text.
    static bool WaitForTitle(const std::string& frame, const std::string& prefix) {
        std::string last;
        return WaitUntil([&] { return (last = WindowName(frame)).rfind(prefix, 0) == 0; }, 10s,
                         [&] { return "the frame's title \"" + last + "\", not \"" + prefix + "...\""; });
    }

    // File > Exit with nothing changed: the program ends, asking nothing.
    static void ExitEndsAtOnce(Process& first, const std::string& frame) {
        ASSERT_TRUE(OpenMenu(frame, "key alt+f", "File"));
        Keys("key x");
        EXPECT_EQ(WaitExit(first, 30s), 0) << ReadFile(first.stderrFile);
    }

    // The window texts' steps on the frame shown on the sample folder.
    CommandsJourney JourneyOn(const std::string& frame) const {
        CommandsJourney j;
        j.frame = frame;
        j.texts = CurrentTexts();
        j.folder = sample_;
        return j;
    }

    // Whether the active document's tab shows it changed.
    static bool ActiveTabChanged(const CommandsJourney& j) {
        for (const std::string& tab : CjTabs(j))
            if (tab.size() > 10 && tab.compare(tab.size() - 9, 9, " (active)") == 0) return tab[tab.size() - 10] == '*';
        return false;
    }
    // Tags the preview in front by Ctrl+F; whether its tab then shows it
    // changed. A raw file's preview begins its render behind a progress
    // window a moment after its title shows, and the window holds the frame
    // disabled, which drops the keys sent to it: a tag that did not come is
    // asked for again (a second tag changes nothing more).
    static bool TagThePreview(const CommandsJourney& j) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            KeysTo(j.frame, "key ctrl+f");
            if (TryUntil([&] { return ActiveTabChanged(j); }, 10s)) return true;
        }
        return WaitUntil([&] { return ActiveTabChanged(j); });
    }
};

} // namespace

TEST_F(CancelledQuitJourney, TheTitleFollowsAndLaterStartsHandOverAfterCancelledQuits) {
    Process first;
    const std::string frame = StartOnSampleFolder(first);
    ASSERT_FALSE(frame.empty());
    ASSERT_TRUE(WaitForSampleSheet());
    CommandsJourney j = JourneyOn(frame);

    // A changed sheet and a changed raw file's preview, which a later start
    // opened; the sheet in front.
    // (The sheet's tab shows no mark: its question at Exit tells the change.)
    KeysTo(frame, "key ctrl+a");
    ASSERT_TRUE(WaitForSelected(kSampleImages));
    KeysTo(frame, "key ctrl+f");
    ASSERT_TRUE(HandOver(sample_ / "SAMPLE01.ZYR"));
    ASSERT_TRUE(WaitForTitle(frame, "Zyn Lumora - SAMPLE01.ZYR"));
    ASSERT_TRUE(TagThePreview(j)) << "the preview shows no change after its tag";
    ASSERT_TRUE(CjActivateTab(j, "Sample Folder"));
    ASSERT_TRUE(WaitForTitle(frame, "Zyn Lumora - Sample Folder"));

    // Exit: while the sheet's question is up a later start hands its folder
    // over. No for the sheet, which closes; Cancel for the preview, which
    // stays. The folder the later start was told was taken is shown anew,
    // unchanged and in front, beside the preview.
    std::string question = ExitToQuestion(frame);
    ASSERT_FALSE(question.empty()) << "Exit asked nothing";
    ASSERT_TRUE(HandOver(sample_));
    Answer(question, "key alt+n");
    question = QuestionOtherThan(question);
    ASSERT_FALSE(question.empty()) << "the preview was not asked";
    Answer(question, "key Escape");
    EXPECT_TRUE(WaitForTitle(frame, "Zyn Lumora - Sample Folder")) << "the folder handed over is shown nowhere";
    EXPECT_TRUE(WaitForSelected(0));
    const std::vector<std::string> tabs = CjTabs(j);
    EXPECT_TRUE(std::any_of(tabs.begin(), tabs.end(), [](const std::string& tab) {
        return tab.rfind("SAMPLE01.ZYR", 0) == 0;
    })) << "the preview went";
    Shoot(out_ / "partly-cancelled-quit.png", 300ms);
    ASSERT_EQ(WaitExit(first, 0ms), -1) << "the program ended: " << ReadFile(first.stderrFile);

    // A later start hands its folder over.
    fs::create_directories(root_ / "Other");
    fs::copy_file(sample_ / "PICTURE01.JPG", root_ / "Other" / "PICTURE01.JPG");
    if (HandOver(root_ / "Other")) {
        EXPECT_TRUE(WaitForName(frame, "Zyn Lumora - Other")) << WindowName(frame);
    }

    // Exit cancelled at its first question: again a later start hands over.
    question = ExitToQuestion(frame);
    ASSERT_FALSE(question.empty()) << "Exit asked nothing";
    Answer(question, "key Escape");
    ASSERT_EQ(WaitExit(first, 0ms), -1) << "the program ended: " << ReadFile(first.stderrFile);
    fs::create_directories(root_ / "Third");
    if (HandOver(root_ / "Third")) {
        EXPECT_TRUE(WaitForName(frame, "Zyn Lumora - Third")) << WindowName(frame);
    }
    Shoot(out_ / "handed-over-after-quit.png", 300ms);

    // A quit answered No ends the program.
    question = ExitToQuestion(frame);
    ASSERT_FALSE(question.empty()) << "Exit asked nothing";
    KeysTo(question, "key alt+n");
    EXPECT_EQ(WaitExit(first, 30s), 0) << ReadFile(first.stderrFile);
}

// The folder the quit's question asks about, handed over again meanwhile
// (a photographer who double-clicks it in a file manager): the later start
// has it taken and ends, and the quit ends there. Answered No, the sheet's
// change is let go and the program stays, showing the folder anew.
TEST_F(CancelledQuitJourney, TheFolderAskedAboutHandedOverDuringTheQuestionStaysShown) {
    Process first;
    const std::string frame = StartOnSampleFolder(first);
    ASSERT_FALSE(frame.empty());
    ASSERT_TRUE(WaitForSampleSheet());
    // A changed sheet: Exit asks about it.
    KeysTo(frame, "key ctrl+a");
    ASSERT_TRUE(WaitForSelected(kSampleImages));
    KeysTo(frame, "key ctrl+f");
    const std::string question = ExitToQuestion(frame);
    ASSERT_FALSE(question.empty()) << "Exit asked nothing";

    ASSERT_TRUE(HandOver(sample_));
    Shoot(out_ / "asked-folder-handed-over.png", 300ms);
    Answer(question, "key alt+n");

    // The sheet opened anew: nothing selected, the program running.
    EXPECT_TRUE(WaitForSelected(0)) << ReadFile(first.stderrFile);
    EXPECT_TRUE(WaitForName(frame, "Zyn Lumora - Sample Folder")) << WindowName(frame);
    ASSERT_EQ(WaitExit(first, 0ms), -1) << "the program ended: " << ReadFile(first.stderrFile);
    Shoot(out_ / "asked-folder-shown-again.png", 300ms);

    // Nothing changed now: Exit ends the program at once.
    ExitEndsAtOnce(first, frame);
}

// The same for a document's own close: a changed preview closed by Ctrl+W,
// its raw file handed over by a later start while the question is up. The
// later start has it taken and ends; answered No, the preview's change is
// let go and the file is shown anew, not nowhere.
TEST_F(CancelledQuitJourney, ThePictureAskedAboutAtItsCloseHandedOverStaysShown) {
    Process first;
    const std::string frame = StartOnSampleFolder(first);
    ASSERT_FALSE(frame.empty());
    ASSERT_TRUE(WaitForSampleSheet());
    CommandsJourney j = JourneyOn(frame);
    // A raw file outside the folder shown: no slide holds its image.
    fs::create_directories(root_ / "Loose");
    const fs::path picture = root_ / "Loose" / "LOOSE01.ZYR";
    fs::copy_file(sample_ / "SAMPLE01.ZYR", picture);
    ASSERT_TRUE(HandOver(picture));
    ASSERT_TRUE(WaitForTitle(frame, "Zyn Lumora - LOOSE01.ZYR"));
    ASSERT_TRUE(TagThePreview(j)) << "the preview shows no change after its tag";

    KeysTo(frame, "key ctrl+w");
    const std::string question = QuestionOtherThan("");
    ASSERT_FALSE(question.empty()) << "Ctrl+W asked nothing";
    ASSERT_TRUE(HandOver(picture));
    Shoot(out_ / "asked-picture-handed-over.png", 300ms);
    Answer(question, "key alt+n");

    // The changed tab has gone; the file's preview is shown again, in front
    // and unchanged.
    std::vector<std::string> tabs;
    EXPECT_TRUE(WaitUntil(
        [&] {
            tabs = CjTabs(j);
            return std::find(tabs.begin(), tabs.end(), "LOOSE01.ZYR (active)") != tabs.end();
        },
        15s,
        [&] {
            std::string seen = "the raw file is not shown unchanged in front; tabs:";
            for (const std::string& tab : tabs) seen += " [" + tab + "]";
            return seen;
        }));
    EXPECT_TRUE(WaitForName(frame, "Zyn Lumora - LOOSE01.ZYR")) << WindowName(frame);
    ASSERT_EQ(WaitExit(first, 0ms), -1) << "the program ended: " << ReadFile(first.stderrFile);
    Shoot(out_ / "asked-picture-shown-again.png", 300ms);

    // Nothing changed now: Exit ends the program at once.
    ExitEndsAtOnce(first, frame);
}
