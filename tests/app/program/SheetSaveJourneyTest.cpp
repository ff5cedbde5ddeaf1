// The sheet's Save of a changed sheet on a share, with the program's window
// thread watched (every call it sends the share is refused and told):
//   - Ctrl+S, and Yes at "Save changes to ...?" in File > Close, Window >
//     Close All and the quit, write the tags into the share's raw files
//     (as the project's reader finds them) and the window's thread asks
//     the share nothing;
//   - a save meeting a share that stopped answering shows its progress
//     window and the program answers meanwhile; Cancel pressed then ends
//     the save once the file being written is through, the rest unsaved
//     and the sheet still changed; a later Yes at the quit's question while
//     the share holds says its place does not answer and saves nothing,
//     and once it answers the quit's Yes saves the rest.
//
// Screenshots (tests/output/program/<test>/):
//   saved-<row>.png         the program after the row's save
//   held-save.png           the save's progress window over the held share
//   held-quit-said.png      the word that the held share does not answer
#include "HeldSource.h"
#include "ProgramFixture.h"

namespace {

constexpr int kRaws = 3;

class SheetSaveJourney : public ProgramTest {
protected:
    // A runtime folder of its own: its ping (AskReady) reaches only this
    // test's program.
    std::map<std::string, std::string> Runtime(size_t index) const {
        const fs::path folder = root_ / ("r" + std::to_string(index));
        fs::create_directories(folder);
        fs::permissions(folder, fs::perms::owner_all);
        return {{"XDG_RUNTIME_DIR", folder.string()}};
    }
    // What a later start hears when it asks the running program whether it
    // is ready: answered by the window's loop.
    std::string AskReady(std::map<std::string, std::string> env) {
        env["DISPLAY"] = display_;
        Process ask = Start({"ask", "Ready"}, {}, env, BinDir() / "instancepeer");
        WaitExit(ask, 15s);
        return ReadFile(ask.stderrFile);
    }
    // The raw files of a share's backing folder.
    static std::vector<fs::path> Raws(const fs::path& backing) {
        std::vector<fs::path> raws;
        for (int i = 1; i <= kRaws; ++i) raws.push_back(backing / ("SHOT0" + std::to_string(i) + ".ZYR"));
        return raws;
    }
    // How many of the files the project's reader finds tagged.
    static int TaggedCount(const std::vector<fs::path>& files) {
        int tagged = 0;
        for (const fs::path& file : files)
            tagged += Capture((BinDir() / "coreclient").string() + " open '" + file.string() + "'")
                          .find("\"tagged\": true") != std::string::npos;
        return tagged;
    }
    // The program started on the share, its slides all tagged; the frame.
    std::string StartTagged(Process& p, const fs::path& share, const std::map<std::string, std::string>& env) {
        p = Start({share.string()}, {}, env);
        const std::string frame = FindWindow("^Zyn Lumora - Share$", 30);
        if (frame.empty()) return frame;
        EXPECT_TRUE(WaitForSheetCount(kRaws));
        WaitStill();
        KeysTo(frame, "key ctrl+a");
        EXPECT_TRUE(WaitForSelected(kRaws));
        KeysTo(frame, "key ctrl+f");
        return frame;
    }
    // The quit's question about the changed sheet.
    std::string QuitQuestion(const std::string& frame) {
        std::system((BinDir() / "wmdelete").string().append(" " + frame).c_str());
        return FindWindow("^Zyn Lumora$", 30);
    }
    // A share of raw files, watched: "" once it serves.
    std::string MountShare(HeldSource& source, const std::string& name, fs::path& backing, fs::path& share) {
        backing = root_ / ("b-" + name);
        share = root_ / ("m-" + name) / "Share";
        fs::create_directories(backing);
        for (const fs::path& raw : Raws(backing)) fs::copy_file(sample_ / "SAMPLE01.ZYR", raw);
        return source.Mount(backing, share, out_ / ("heldsource-" + name + ".txt"), true);
    }
};

} // namespace

TEST_F(SheetSaveJourney, EverySaveOfASharesSheetWritesItsTagsOffTheWindowsThread) {
    enum class Road { Keys, FileClose, CloseAll, Quit };
    const struct Row {
        const char* name;
        Road road;
    } rows[] = {
        {"ctrl-s", Road::Keys}, {"file-close", Road::FileClose}, {"close-all", Road::CloseAll}, {"quit", Road::Quit}};
    for (size_t index = 0; index < std::size(rows); ++index) {
        const Row& row = rows[index];
        SCOPED_TRACE(row.name);
        fs::path backing, share;
        HeldSource source;
        if (const std::string why = MountShare(source, row.name, backing, share); !why.empty())
            GTEST_SKIP() << "NO HELD SOURCE ON THIS MACHINE, the journey did not run: " << why;
        Process p;
        const std::string frame = StartTagged(p, share, Runtime(index));
        ASSERT_FALSE(frame.empty()) << ReadFile(p.stderrFile) << source.WindowThreadCalls();
        const auto answerYes = [&] {
            const std::string question = FindWindow("^Zyn Lumora$", 30);
            ASSERT_FALSE(question.empty()) << "nothing asked about the changed sheet";
            KeysTo(question, "key alt+y");
        };
        switch (row.road) {
        case Road::Keys: KeysTo(frame, "key ctrl+s"); break;
        case Road::FileClose:
            EXPECT_TRUE(CloseFromFileMenu(frame));
            answerYes();
            break;
        case Road::CloseAll:
            EXPECT_TRUE(OpenMenu(frame, "key alt+w", "Window"));
            Keys("key Down key Return");
            answerYes();
            break;
        case Road::Quit:
            std::system((BinDir() / "wmdelete").string().append(" " + frame).c_str());
            answerYes();
            EXPECT_EQ(WaitExit(p, 60s), 0) << ReadFile(p.stderrFile);
            break;
        }
        EXPECT_TRUE(WaitUntil([&] { return TaggedCount(Raws(backing)) == kRaws; }, 60s))
            << TaggedCount(Raws(backing)) << " of " << kRaws << " files tagged";
        if (row.road != Road::Quit) {
            Shoot(out_ / ("saved-" + std::string(row.name) + ".png"), 300ms);
            // Nothing is left to ask about: the quit ends the program.
            std::system((BinDir() / "wmdelete").string().append(" " + frame).c_str());
            EXPECT_EQ(WaitExit(p, 60s), 0) << "the saved sheet kept the quit: " << VisibleWindowNames();
        }
        EXPECT_EQ(source.WindowThreadCalls(), "") << "the window's thread asked the share";
        if (HasFailure()) return;
    }
}

TEST_F(SheetSaveJourney, ASaveOnAHeldShareAnswersAndCancelsBetweenFiles) {
    fs::path backing, share;
    HeldSource source;
    if (const std::string why = MountShare(source, "held", backing, share); !why.empty())
        GTEST_SKIP() << "NO HELD SOURCE ON THIS MACHINE, the journey did not run: " << why;
    const auto env = Runtime(9);
    Process p;
    const std::string frame = StartTagged(p, share, env);
    ASSERT_FALSE(frame.empty()) << ReadFile(p.stderrFile);
    const fs::path texts = CurrentTexts();
    // A save meeting the held share: its progress window up, the program
    // answering.
    ASSERT_TRUE(source.Hold());
    KeysTo(frame, "key ctrl+s");
    EXPECT_TRUE(WaitUntil([&] { return ::ProgressWindowUp(texts); }, 30s)) << "no progress window for the save";
    EXPECT_NE(AskReady(env).find("answer 1"), std::string::npos) << "the program waits on the held save";
    Shoot(out_ / "held-save.png", 300ms);
    // Cancel: the file being written is finished once the share answers,
    // the rest are left.
    EXPECT_TRUE(ClickControl("Saving File(s)", "Cancel", texts)) << ReadFile(texts);
    EXPECT_NE(AskReady(env).find("answer 1"), std::string::npos) << "the program waits after Cancel";
    ASSERT_TRUE(source.Answer());
    EXPECT_TRUE(WaitUntil([&] { return !::ProgressWindowUp(texts); }, 60s)) << "the cancelled save did not end";
    EXPECT_EQ(TaggedCount(Raws(backing)), 1) << "a cancelled save writes the file under way and no other";

    // The quit's Yes while the share holds: said not to answer, nothing
    // saved, the program still there.
    ASSERT_TRUE(source.Hold());
    std::string question = QuitQuestion(frame);
    ASSERT_FALSE(question.empty()) << "the cancelled save left the sheet unchanged";
    KeysTo(question, "key alt+y");
    const bool said = WaitUntil([&] { return ReadFile(texts).find("does not answer") != std::string::npos; }, 60s);
    EXPECT_TRUE(said) << "no word that the held share does not answer: " << ReadFile(texts);
    if (said) {
        Shoot(out_ / "held-quit-said.png", 300ms);
        Keys("key Return");
        EXPECT_TRUE(WaitUntil([&] { return ReadFile(texts).find("does not answer") == std::string::npos; }, 30s));
    }
    EXPECT_NE(AskReady(env).find("answer 1"), std::string::npos) << "the program waits on the held share";
    EXPECT_EQ(WaitExit(p, 0ms), -1) << "the quit went on without the save";
    ASSERT_TRUE(source.Answer());

    // Answering again, the quit's Yes saves the rest.
    question = QuitQuestion(frame);
    ASSERT_FALSE(question.empty()) << "the unsaved sheet was not asked about";
    KeysTo(question, "key alt+y");
    EXPECT_EQ(WaitExit(p, 60s), 0) << ReadFile(p.stderrFile);
    EXPECT_EQ(TaggedCount(Raws(backing)), kRaws);
    EXPECT_EQ(source.WindowThreadCalls(), "") << "the window's thread asked the share";
}
