// The Lumora program as a user starts it, on a display of its own
// (Xvfb, 1600 x 1200): the main frame with its bars and the sample folder's
// contact sheet, the hand-over of a second start, a start after the first
// was killed, a later start facing a stopped first, a start on a folder
// that is not there, the hidden automation start, the settings written at close and
// read at the next start, and the installation check of a program folder
// that lacks a driver library.
#include "ProgramFixture.h"

#include <gtest/gtest-spi.h>
#include <regex>
#include <signal.h>

namespace {

// The frame's size inside the window manager's border and the border's
// sides (left, right, top, bottom).
struct FrameSize {
    int width = 0, height = 0;
    int border[4] = {0, 0, 0, 0};
    int OuterWidth() const { return width + border[0] + border[1]; }
    int OuterHeight() const { return height + border[2] + border[3]; }
};
FrameSize SizeOf(const std::string& frame) {
    FrameSize size;
    // None without a window manager.
    std::sscanf(Capture("xprop -id " + frame + " _NET_FRAME_EXTENTS").c_str(),
                "_NET_FRAME_EXTENTS(CARDINAL) = %d, %d, %d, %d", &size.border[0], &size.border[1], &size.border[2],
                &size.border[3]);
    if (const std::optional<WindowBox> box = WindowGeometry(frame)) {
        size.width = box->width;
        size.height = box->height;
    }
    return size;
}
// The placement's 1000 x 700 is the frame's outer size. A first start may
// size the inside to it instead, before the toolkit has learnt the
// manager's border; either way the program writes back what it showed.
// The manager may place and border the frame a moment after it shows, so
// the size is waited for; the one shown last counts.
bool Placed(const FrameSize& size) {
    const bool outer = size.OuterWidth() == 1000 && size.OuterHeight() == 700;
    const bool inner = size.width == 1000 && size.height == 700;
    return outer || inner;
}
// A lagging manager borders the frame at the inner size first, and the
// toolkit then gives the border back from the inside once it learns it: the
// size counts once the display stands still.
FrameSize WaitForPlacedSize(const std::string& frame) {
    FrameSize size;
    bool placed = WaitUntil([&] { return Placed(size = SizeOf(frame)); }, 10s);
    if (placed) {
        WaitStill();
        placed = Placed(size = SizeOf(frame));
    }
    EXPECT_TRUE(placed) << size.width << "x" << size.height << " inside a border of " << size.border[0] << ","
                        << size.border[1] << "," << size.border[2] << "," << size.border[3];
    return size;
}

TEST_F(ProgramTest, ShowsTheFrameWithItsBarsAndTheFolderAndHandsOverLaterStarts) {
    Process first = Start({sample_.string()});
    const std::string frame = FindWindow("^Zyn Lumora");
    ASSERT_FALSE(frame.empty()) << ReadFile(first.stderrFile);
    EXPECT_TRUE(WaitForName(frame, "Zyn Lumora - Sample Folder")) << WindowName(frame);
    for (const char* bar : {"^Image Info$", "^Image Controls$", "^Output Histogram$"})
        EXPECT_FALSE(FindWindow(bar, 5).empty()) << bar;
    // The bars float at the screen's right edge in a cascade.
    const fs::path shot = out_ / "frame.png";
    Shoot(shot, 700ms);
    EXPECT_GT(ColourCount(shot), 64);
    const std::string info = FindWindow("^Image Info$", 2);
    const std::string geometry = Capture("xdotool getwindowgeometry " + info);
    EXPECT_NE(geometry.find("Position: 1300,100"), std::string::npos) << geometry;

    // A second start from another folder: a relative and an absolute path.
    fs::create_directories(root_ / "elsewhere" / "sub");
    fs::create_directories(root_ / "other");
    fs::copy_file(sample_ / "PICTURE01.JPG", root_ / "other" / "PICTURE01.JPG");
    Process second = Start({"sub"}, root_ / "elsewhere");
    EXPECT_EQ(WaitExit(second, kHandOver), 0) << ReadFile(second.stderrFile);
    EXPECT_TRUE(WaitForName(frame, "Zyn Lumora - sub")) << WindowName(frame);
    Process third = Start({"sub", (root_ / "other").string()}, root_ / "elsewhere");
    EXPECT_EQ(WaitExit(third, kHandOver), 0) << ReadFile(third.stderrFile);
    EXPECT_TRUE(WaitForName(frame, "Zyn Lumora - other")) << WindowName(frame);
    EXPECT_EQ(Setting("Last Used", "LastFileOpenDialogPath"), (root_ / "other").string());

    // Without arguments a later start only brings the first forward.
    Process fourth = Start({});
    EXPECT_EQ(WaitExit(fourth, kHandOver), 0) << ReadFile(fourth.stderrFile);
    EXPECT_EQ(WindowName(frame), "Zyn Lumora - other");
    EXPECT_EQ(WaitExit(first, 0ms), -1) << "the first instance ended";
}

TEST_F(ProgramTest, StartsAnewAfterTheFirstWasKilled) {
    Process first = Start({sample_.string()});
    ASSERT_FALSE(FindWindow("^Zyn Lumora").empty()) << ReadFile(first.stderrFile);
    kill(first.pid, SIGKILL);
    WaitExit(first, 5s);
    // Its lock and socket stay behind.
    ASSERT_TRUE(fs::exists(root_ / "runtime" / "lumora" / "Lumora"));
    Process next = Start({sample_.string()});
    const std::string frame = FindWindow("^Zyn Lumora");
    ASSERT_FALSE(frame.empty()) << ReadFile(next.stderrFile);
    EXPECT_EQ(WaitExit(next, 0ms), -1) << "the new start ended instead of showing its frame";
}

// A later start facing a first instance that is stopped (to it the same as
// one busy in a long task: the system takes the connection, nothing
// answers) says so within the bound of ten seconds, where the toolkit alone
// waits ten minutes, and ends. The first, let go on, answers the next start.
TEST_F(ProgramTest, ALaterStartFacingAStoppedFirstSaysSoWithinTheBound) {
    Process first;
    const std::string frame = StartOnSampleFolder(first);
    ASSERT_FALSE(frame.empty());
    fs::create_directories(root_ / "Picks");
    ASSERT_EQ(kill(first.pid, SIGSTOP), 0);
    // Its display given, the start is not waited for: a later start writes
    // no window texts.
    Process later = Start({(root_ / "Picks").string()}, {}, {{"DISPLAY", display_}});
    const std::string box = FindWindow("^Zyn Lumora$", 30);
    int status = -1;
    if (!box.empty()) {
        std::system((BinDir() / "wmdelete").string().append(" " + box).c_str());
        status = WaitExit(later, 10s);
    }
    kill(first.pid, SIGCONT);
    ASSERT_FALSE(box.empty()) << "no word from the later start: " << ReadFile(later.stderrFile);
    EXPECT_EQ(status, 1) << ReadFile(later.stderrFile);
    EXPECT_NE(ReadFile(later.stderrFile).find("Lumora is already running but does not answer."), std::string::npos)
        << ReadFile(later.stderrFile);

    Process again = Start({(root_ / "Picks").string()});
    EXPECT_EQ(WaitExit(again, kHandOver), 0) << ReadFile(again.stderrFile);
    EXPECT_TRUE(WaitForName(frame, "Zyn Lumora - Picks")) << WindowName(frame);
    EXPECT_EQ(WaitExit(first, 0ms), -1) << "the first instance ended: " << ReadFile(first.stderrFile);
}

// A start on a folder that is no longer there says so, and the program
// comes up as a start without a path does.
TEST_F(ProgramTest, AStartOnAFolderThatIsNotThereSaysSoAndComesUp) {
    const fs::path gone = root_ / "Shoot";
    Process p = Start({gone.string()});
    const std::string box = FindWindow("^Zyn Lumora$", 30);
    ASSERT_FALSE(box.empty()) << ReadFile(p.stderrFile);
    std::system((BinDir() / "wmdelete").string().append(" " + box).c_str());
    EXPECT_TRUE(WaitUntil([] { return IsVisible("^Image Info$"); }, 15s)) << ReadFile(p.stderrFile);
    EXPECT_EQ(ReadFile(p.stderrFile),
              "Unable to open \"Shoot\"\nThere is no folder or file at " + gone.string() + ".\n");
    EXPECT_EQ(WaitExit(p, 0ms), -1) << "the start ended: " << ReadFile(p.stderrFile);

    // Handed over to the running program, the same path is said to be
    // missing there, after the later start has had its answer.
    const fs::path alsoGone = root_ / "Shoot2";
    Process later = Start({alsoGone.string()});
    EXPECT_EQ(WaitExit(later, kHandOver), 0) << ReadFile(later.stderrFile);
    const std::string said = "message Zyn Lumora | Unable to open \"Shoot2\"";
    ASSERT_TRUE(WaitUntil([&] { return ReadFile(CurrentTexts()).find(said) != std::string::npos; }, 30s))
        << ReadFile(p.stderrFile);
    Shoot(out_ / "path-not-there-handed-over.png", 300ms);
    Keys("key Return");
    EXPECT_TRUE(WaitUntil([&] { return ReadFile(p.stderrFile).find("Shoot2") != std::string::npos; }, 15s));
    EXPECT_EQ(ReadFile(p.stderrFile), "Unable to open \"Shoot\"\nThere is no folder or file at " + gone.string() +
                                          ".\nUnable to open \"Shoot2\"\nThere is no folder or file at " +
                                          alsoGone.string() + ".\n");
    EXPECT_EQ(WaitExit(p, 0ms), -1) << "the start ended: " << ReadFile(p.stderrFile);
    // Neither is a file to come back to, nor a folder for File > Open to
    // start in.
    const std::string settings = ReadFile(SettingsFile());
    EXPECT_EQ(settings.find(gone.string()), std::string::npos) << settings;
    EXPECT_EQ(settings.find(alsoGone.string()), std::string::npos) << settings;
}

TEST_F(ProgramTest, AnAutomationStartStaysHiddenUntilAFolderIsForwarded) {
    Process hidden = Start({"--automation"});
    // Started (its server answers, and its frame's timer has written the
    // window texts, so its start-up has run) but no frame shows.
    EXPECT_TRUE(WaitUntil([&] { return fs::exists(root_ / "runtime" / "lumora" / "Lumora"); }, 5s));
    ASSERT_TRUE(WaitUntil([] { return ReadFile(CurrentTexts()).find("status 0 | ") != std::string::npos; }, 10s));
    EXPECT_EQ(("\n" + ReadFile(CurrentTexts())).find("\nwindow "), std::string::npos) << ReadFile(CurrentTexts());
    EXPECT_FALSE(IsVisible("^Zyn Lumora"));
    EXPECT_FALSE(IsVisible("^Image Info$"));
    EXPECT_EQ(WaitExit(hidden, 0ms), -1) << ReadFile(hidden.stderrFile);

    Process forward = Start({sample_.string()});
    EXPECT_EQ(WaitExit(forward, kHandOver), 0) << ReadFile(forward.stderrFile);
    const std::string frame = FindWindow("^Zyn Lumora", 5);
    ASSERT_FALSE(frame.empty());
    EXPECT_TRUE(WaitForName(frame, "Zyn Lumora - Sample Folder")) << WindowName(frame);
    EXPECT_FALSE(FindWindow("^Image Info$", 5).empty());
}

TEST_F(ProgramTest, ClosingWritesTheSettingsAndTheNextStartRestoresThem) {
    // A minimised placement, a crop mode and a custom ratio of 1.5 : 2.
    fs::create_directories(SettingsFile().parent_path());
    {
        std::ofstream settings(SettingsFile());
        settings << "[MainFrame Position]\nwp.showCmd=2\nwp.flags=0\nwp.left=100\nwp.top=80\nwp.right=1100\n"
                    "wp.bottom=780\n[Last Used]\nCrop Mode=3\nConstrained Crop Height X 10000=15000\n"
                    "Constrained Crop Width X 10000=20000\n";
    }
    Process first = Start({sample_.string()});
    std::string frame = FindWindow("^Zyn Lumora");
    ASSERT_FALSE(frame.empty()) << ReadFile(first.stderrFile);
    const FrameSize shown = WaitForPlacedSize(frame);

    ASSERT_EQ(std::system((BinDir() / "wmdelete").string().append(" " + frame).c_str()), 0);
    EXPECT_EQ(WaitExit(first, 10s), 0) << ReadFile(first.stderrFile);
    // Its server went with it.
    EXPECT_FALSE(fs::exists(root_ / "runtime" / "lumora" / "Lumora"));
    EXPECT_EQ(Setting("MainFrame Position", "wp.showCmd"), "1");
    EXPECT_EQ(Setting("MainFrame Position", "wp.right"), std::to_string(100 + shown.OuterWidth()));
    EXPECT_EQ(Setting("Last Used", "Crop Mode"), "3");
    EXPECT_EQ(Setting("Last Used", "Constrained Crop Height X 10000"), "15000");
    EXPECT_EQ(Setting("Last Used", "Constrained Crop Width X 10000"), "20000");
    // The close-up cascade of a first run at width 1600, right and bottom
    // one further.
    EXPECT_EQ(Setting("Last Used", "CloseupPosition"), "1275 150 1539 438");
    EXPECT_EQ(Setting("Last Used", "ToolBarIsFloating"), "0");
    EXPECT_EQ(Setting("Last Used", "ToolBarFrameSide"), "59419");
    for (const char* item : {"Last Thumbnail Sort Order", "LastThumbnailViewSize", "Thumbnail Info State"})
        EXPECT_EQ(Setting("Last Used", item), "0") << item;
    EXPECT_FALSE(Setting("ControlBar States", "Layout").empty());
    EXPECT_EQ(Setting("ControlBar States-Summary", "Bars"), "4");

    // The next start comes back where the first was.
    Process next = Start({sample_.string()});
    frame = FindWindow("^Zyn Lumora");
    ASSERT_FALSE(frame.empty()) << ReadFile(next.stderrFile);
    WaitForPlacedSize(frame);
    EXPECT_FALSE(FindWindow("^Image Controls$", 5).empty());
}

// A window manager that lags while the frame first shows borders it only
// after the toolkit gave up waiting for the border's size. The placement
// written at close is still the frame as the manager shows it: its outer
// size, border included, and the top-left corner the manager put it at.
TEST_F(ProgramTest, ThePlacementWrittenAtCloseIsTheFrameAsShownWhenTheManagerLags) {
    fs::create_directories(SettingsFile().parent_path());
    std::ofstream(SettingsFile()) << "[MainFrame Position]\nwp.showCmd=1\nwp.flags=0\nwp.left=100\nwp.top=80\n"
                                     "wp.right=1100\nwp.bottom=780\n";
    ASSERT_GT(openbox_, 0);
    kill(openbox_, SIGSTOP);
    Process first = Start({sample_.string()});
    // The manager holds still until the program has made its frame and read
    // the folder.
    const bool started = WaitForSampleSheet();
    kill(openbox_, SIGCONT);
    ASSERT_TRUE(started) << ReadFile(first.stderrFile);
    const std::string frame = FindWindow("^Zyn Lumora");
    ASSERT_FALSE(frame.empty()) << ReadFile(first.stderrFile);
    ASSERT_TRUE(WaitUntil([&] { return SizeOf(frame).border[2] > 0; }));
    WaitStill();
    const FrameSize shown = SizeOf(frame);
    const std::optional<WindowBox> inside = WindowGeometry(frame);
    ASSERT_TRUE(inside);

    ASSERT_EQ(std::system((BinDir() / "wmdelete").string().append(" " + frame).c_str()), 0);
    EXPECT_EQ(WaitExit(first, 10s), 0) << ReadFile(first.stderrFile);
    const int left = std::atoi(Setting("MainFrame Position", "wp.left").c_str());
    const int top = std::atoi(Setting("MainFrame Position", "wp.top").c_str());
    EXPECT_EQ(std::atoi(Setting("MainFrame Position", "wp.right").c_str()) - left, shown.OuterWidth());
    EXPECT_EQ(std::atoi(Setting("MainFrame Position", "wp.bottom").c_str()) - top, shown.OuterHeight());
    EXPECT_EQ(left, inside->x - shown.border[0]);
    EXPECT_EQ(top, inside->y - shown.border[2]);
}

// A program folder that lacks a driver library, or the language table the
// main frame loads first, stops with the installation message.
TEST_F(ProgramTest, AProgramFolderWithoutADriverLibraryOrLanguageTableStopsWithTheInstallationMessage) {
    for (const char* missing : {"ZynWren3.so", "LumoraUIStrings.u16"}) {
        SCOPED_TRACE(missing);
        const fs::path copy = ProgramFolderWithout(missing);
        Process p = Start({sample_.string()}, {}, ProgramFolderEnvironment(copy), copy / "Lumora");
        // The message box waits for an answer; closing it ends the start-up.
        const std::string box = FindWindow("^Zyn Lumora$", 15);
        ASSERT_FALSE(box.empty()) << ReadFile(p.stderrFile);
        std::system((BinDir() / "wmdelete").string().append(" " + box).c_str());
        EXPECT_EQ(WaitExit(p, 10s), 1) << ReadFile(p.stderrFile);
        EXPECT_NE(ReadFile(p.stderrFile).find("Lumora is not properly installed."), std::string::npos)
            << ReadFile(p.stderrFile);
        EXPECT_FALSE(IsVisible("^Zyn Lumora - "));
    }
}

} // namespace

namespace {

// Without a display to open the program says so in one line and ends at
// once, with an error status.
TEST_F(ProgramTest, WithoutADisplayItSaysSoInOneLineAndEndsAtOnce) {
    // No server listens at this number (the journeys' are below 31000).
    Process p = Start({sample_.string()}, {}, {{"DISPLAY", ":64999"}});
    const int status = WaitExit(p, 5s);
    const std::string said = ReadFile(p.stderrFile);
    EXPECT_EQ(status, 1) << said;
    EXPECT_EQ(said, "Lumora: cannot open the display \":64999\"\n");
}

// A user-interface thread held in one event for a second and a half (by
// the test's own hook, a wait that nothing ends) is caught by the program's
// watch, and the journeys' check fails on it, telling where the thread
// waited.
TEST_F(ProgramTest, TheWatchCatchesAUserInterfaceThreadHeldInOneEvent) {
    Process p = Start({sample_.string()}, {}, {{"LUMORA_UI_WATCH_TEST_BLOCK_MS", "1500"}});
    const std::string frame = FindWindow("^Zyn Lumora");
    ASSERT_FALSE(frame.empty()) << ReadFile(p.stderrFile);
    ASSERT_TRUE(WaitUntil([&] { return LongestUiEventMs(p) >= kUiEventLimitMs; }, 10s, [&] { return UiWatchText(p); }));
    EXPECT_NONFATAL_FAILURE(ExpectResponsive(p), "held in one event");
    // The figure says where the stretch's time went: the hook sleeps, so
    // the thread was blocked, not running.
    std::smatch split;
    const std::string text = UiWatchText(p);
    ASSERT_TRUE(std::regex_search(text, split,
                                  std::regex(R"(\(of (\d+) ms: ran (\d+), waited for a processor (\d+), )"
                                             R"(blocked (\d+), others waited (\d+), pages read from disk (\d+)\))")))
        << text;
    EXPECT_GE(std::stol(split[4]), kUiEventLimitMs) << text;
    EXPECT_LT(std::stol(split[2]), kUiEventLimitMs) << text;
    // While it waited every thread told where it stood; the window's thread
    // in the hook's wait, named.
    const std::string told = ToldWaits(p);
    EXPECT_NE(told.find("stack of thread " + std::to_string(p.pid) + "\n"), std::string::npos) << told;
    EXPECT_NE(told.find("UiWatch.cpp"), std::string::npos) << told;
}

// The watch's own file is not the program's doing. A disk busy with other
// writers can hold the file's creation for a second; the test's hook holds
// every write of the figure longer than the limit, and the program's events
// after each write stay as short as they were. A start whose events are
// all short writes no figure: the other hook holds the first idle time a
// tenth of a second, so that one is written.
TEST_F(ProgramTest, TheWatchLeavesItsOwnSlowWritesOut) {
    Process p = Start({sample_.string()}, {},
                      {{"LUMORA_UI_WATCH_TEST_WRITE_MS", "1200"}, {"LUMORA_UI_WATCH_TEST_BLOCK_MS", "100"}});
    const std::string frame = FindWindow("^Zyn Lumora");
    ASSERT_FALSE(frame.empty()) << ReadFile(p.stderrFile);
    ASSERT_TRUE(WaitForSampleSheet());
    // A figure was written, and events were handled after its write: the
    // File menu opens and shuts.
    ASSERT_TRUE(WaitUntil([&] { return LongestUiEventMs(p) > 0; }, 30s, [&] { return UiWatchText(p); }));
    ASSERT_TRUE(OpenMenu(frame, "key alt+f", "File"));
    Keys("key Escape");
    ASSERT_TRUE(WaitForMenu("File", false));
    ExpectResponsive(p);
}

} // namespace
