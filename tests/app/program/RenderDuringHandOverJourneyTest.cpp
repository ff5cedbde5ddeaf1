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
// The second journey makes the oldest open images the raw pictures of a
// sheet, has a large raw picture render at the better quality, and hands
// over a folder of finished JPEG pictures once the render's window is up.
// A JPEG picture's open never waits for a render, so that folder's scan
// can run on beside the render and close the older raw pictures, each
// close waiting for the render's reads; the events the progress window
// runs meanwhile (the first sheet's paint letting its thumbnails' images
// go) must not wait for what such a close holds. Everything shows, and
// the program answers again.
//
// Screenshots (tests/output/program/<test>/):
//   handed-over.png   the program once everything is shown: the folder's
//                     sheet active, the previews in their tabs
#include "ProgramFixture.h"

#include <fstream>

namespace {

// More pictures than the program keeps open at once (fifty).
constexpr int kManyPictures = 120;

// Whether the program shows a tab of that name.
bool HasTab(const fs::path& texts, const std::string& name) {
    const std::string all = ReadFile(texts);
    return all.find("| " + name + "\n") != std::string::npos ||
           all.find("| " + name + " (active)\n") != std::string::npos;
}

// The active sheet's counts pane starts with that many images.
bool Counts(const fs::path& texts, int images) {
    return WindowText(texts, "status 2 | ").rfind(std::to_string(images) + " images", 0) == 0;
}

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
    // in vain. The box comes the moment the later start stops waiting, so
    // where the program's threads stand then is where it kept silent.
    int ended = -1;
    std::string silent;
    WaitUntil(
        [&] {
            if ((ended = WaitExit(later, 0ms)) != -1) return true;
            if (FirstVisible("^Zyn Lumora$").empty()) return false;
            silent = ThreadsOf(first);
            return true;
        },
        60s);
    ASSERT_EQ(ended, 0) << ReadFile(later.stderrFile) << "\n" << VisibleWindowNames() << "\n" << silent;

    // Everything shows, and the program is left with no progress window.
    EXPECT_TRUE(
        WaitUntil([&] { return HasTab(texts, "RAW1.ZYR") && HasTab(texts, "RAW2.ZYR") && HasTab(texts, "RAW3.ZYR"); },
                  180s, [&] { return ReadFile(texts) + ReadFile(first.stderrFile); }));
    EXPECT_TRUE(WaitUntil([&] { return Counts(texts, kManyPictures); }, 180s,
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

// More raw pictures than the program keeps open, and enough JPEG pictures
// that the scan closes images all through the render.
constexpr int kRawPictures = 60;
constexpr int kFinishedPictures = 200;

TEST_F(ProgramTest, ARawRendersWhileAScanClosesOlderRawPictures) {
    const fs::path raws = root_ / "Raws", finished = root_ / "Finished", big = root_ / "Big";
    for (const fs::path& folder : {raws, finished, big}) fs::create_directories(folder);
    const std::string zyrwrite = (BinDir() / "zyrwrite").string();
    ASSERT_EQ(std::system((zyrwrite + " --sample '" + (big / "RAW1.ZYR").string() +
                           "' --sensor 4000x2800 --settings-data --tag-word 1 > /dev/null")
                              .c_str()),
              0);
    ASSERT_EQ(std::system((zyrwrite + " --sample '" + (raws / "R000.ZYR").string() +
                           "' --sensor 536x400 --settings-data --tag-word 0 > /dev/null")
                              .c_str()),
              0);
    ASSERT_EQ(
        std::system(
            ("convert -size 160x120 plasma:red-blue -quality 85 '" + (finished / "J000.JPG").string() + "'").c_str()),
        0);
    for (int i = 1; i < std::max(kRawPictures, kFinishedPictures); ++i) {
        char name[16];
        if (i < kRawPictures) {
            std::snprintf(name, sizeof name, "R%03d.ZYR", i);
            fs::copy_file(raws / "R000.ZYR", raws / name);
        }
        std::snprintf(name, sizeof name, "J%03d.JPG", i);
        fs::copy_file(finished / "J000.JPG", finished / name);
    }

    // A photographer who views previews at their better quality (the whole
    // picture renders, for seconds). The raw pictures' sheet, scanned: every
    // image the program keeps open is one of its raw pictures.
    fs::create_directories(SettingsFile().parent_path());
    std::ofstream(SettingsFile()) << "[Last Used]\nImage quality option=1\n";
    Process first = Start({raws.string()});
    const fs::path texts = CurrentTexts();
    const std::string frame = FindWindow("^Zyn Lumora", 60);
    ASSERT_FALSE(frame.empty()) << ReadFile(first.stderrFile);
    ASSERT_TRUE(WaitUntil([&] { return Counts(texts, kRawPictures); }, 120s,
                          [&] { return "the counts pane reads \"" + WindowText(texts, "status 2 | ") + "\""; }));

    // The raw picture first; the folder while it renders.
    Process later = Start({(big / "RAW1.ZYR").string()});
    ASSERT_EQ(WaitExit(later, 60s), 0) << ReadFile(later.stderrFile) << "\n" << VisibleWindowNames();
    ASSERT_TRUE(WaitUntil([] { return ProgressWindowUp(); }, 60s));
    later = Start({finished.string()});
    ASSERT_EQ(WaitExit(later, 60s), 0) << "the later start was not answered: " << ReadFile(later.stderrFile) << "\n"
                                       << VisibleWindowNames();
    // Everything shows and the render's progress window goes.
    const bool shown =
        WaitUntil([&] { return HasTab(texts, "RAW1.ZYR") && Counts(texts, kFinishedPictures) && !ProgressWindowUp(); },
                  60s, [&] { return ReadFile(texts) + ReadFile(first.stderrFile); });
    ASSERT_TRUE(shown) << "the program stopped answering: "
                       << Capture((BinDir() / "wmping").string() + " " + frame + " 1 2>/dev/null");
    Shoot(out_ / "handed-over.png", 300ms);

    // It answers: a close from the window manager ends it.
    std::system((BinDir() / "wmdelete").string().append(" " + frame).c_str());
    EXPECT_EQ(WaitExit(first, 60s), 0) << ReadFile(first.stderrFile);
}

} // namespace
