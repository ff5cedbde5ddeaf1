// A raw picture's preview renders behind its "Rendering Image" window while
// a later start hands over two more large raw pictures and a folder of more
// pictures than the program keeps open at once. The folder's scan closes
// the oldest open images meanwhile, and each close waits for the renders
// under way; the progress window's events must not wait for what that
// close holds. The later start is answered all along (a render the program
// did not pump through would outlast its bound: it would tell the user the
// program does not answer, and wait for that box's OK). The program shows
// all of it and answers again (run with the nested-loop guard, a progress
// window that pumps with a lock held ends the program at once).
//
// Screenshots (tests/output/program/<test>/):
//   handed-over.png   the program once everything is shown: the folder's
//                     sheet active, the three previews in their tabs
#include "ProgramFixture.h"

namespace {

// More pictures than the program keeps open at once (fifty).
constexpr int kManyPictures = 120;

TEST_F(ProgramTest, ARawRendersWhileALaterStartHandsOverAFolderPastTheOpenLimit) {
    const fs::path big = root_ / "Big", many = root_ / "Many";
    fs::create_directories(big);
    fs::create_directories(many);
    const std::string zyrwrite = (BinDir() / "zyrwrite").string();
    for (const char* name : {"RAW1.ZYR", "RAW2.ZYR", "RAW3.ZYR"})
        ASSERT_EQ(std::system((zyrwrite + " --sample '" + (big / name).string() +
                               "' --sensor 4000x2800 --settings-data --tag-word 1 > /dev/null")
                                  .c_str()),
                  0);
    ASSERT_EQ(std::system((zyrwrite + " --sample '" + (many / "P000.ZYR").string() +
                           "' --sensor 536x400 --settings-data --tag-word 0 > /dev/null")
                              .c_str()),
              0);
    for (int i = 1; i < kManyPictures; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "P%03d.ZYR", i);
        fs::copy_file(many / "P000.ZYR", many / name);
    }

    Process first = Start({(big / "RAW1.ZYR").string()});
    const fs::path texts = CurrentTexts();
    ASSERT_FALSE(FindWindow("^Zyn Lumora", 60).empty()) << ReadFile(first.stderrFile);
    // At once, while the first preview renders.
    Process later = Start({(big / "RAW2.ZYR").string(), (big / "RAW3.ZYR").string(), many.string()});
    // A later start still waiting is showing a box: what follows would wait
    // in vain.
    ASSERT_EQ(WaitExit(later, 60s), 0) << ReadFile(later.stderrFile) << "\n" << VisibleWindowNames();

    // Everything shows, and the program is left with no progress window.
    const auto hasTab = [&texts](const std::string& name) {
        const std::string all = ReadFile(texts);
        return all.find("| " + name + "\n") != std::string::npos ||
               all.find("| " + name + " (active)\n") != std::string::npos;
    };
    EXPECT_TRUE(WaitUntil([&] { return hasTab("RAW1.ZYR") && hasTab("RAW2.ZYR") && hasTab("RAW3.ZYR"); }, 180s,
                          [&] { return ReadFile(texts) + ReadFile(first.stderrFile); }));
    const std::string counts = std::to_string(kManyPictures) + " images";
    EXPECT_TRUE(WaitUntil([&] { return WindowText(texts, "status 2 | ").rfind(counts, 0) == 0; }, 180s,
                          [&] { return "the counts pane reads \"" + WindowText(texts, "status 2 | ") + "\""; }));
    WaitNoProgressWindow();
    Shoot(out_ / "handed-over.png", 300ms);
    ASSERT_EQ(WaitExit(first, 0ms), -1) << "the program ended: " << ReadFile(first.stderrFile);

    // It answers: a close from the window manager ends it.
    const std::string frame = FindWindow("^Zyn Lumora", 10);
    ASSERT_FALSE(frame.empty());
    std::system((BinDir() / "wmdelete").string().append(" " + frame).c_str());
    EXPECT_EQ(WaitExit(first, 60s), 0) << ReadFile(first.stderrFile);
}

} // namespace
