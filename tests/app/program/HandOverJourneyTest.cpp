// The hand-over between a later start and the first instance, with the
// program itself as the later start:
//   - against a first instance stopped at any step of the hand-over
//     (instancepeer: the program's own server and lock, stopping itself
//     when the chosen exchange arrives), the later start says the first
//     does not answer and ends with status 1, whichever step it was; one
//     that refuses the path (its quit has closed the documents) has it
//     named as not handed over;
//   - against a start that will end (a print waiting for its folder's first
//     scan, a start showing the installation message), which answers "not
//     ready", the later start waits and takes its place once it has ended;
//   - a later start's connection open while the window manager closes the
//     frame does not keep the program (an automation client's does, the
//     frame hidden).
//   - a path whose open shows a message, or waits on a folder whose
//     listing is slow, is taken at once: the later start ends with status
//     0 while the message is up or the listing waits; OK on the message
//     leaves the program running and answering, and the folder shows once
//     listed.
//
// Screenshots (tests/output/program/<test>/):
//   stopped-first-said.png      a later start's word that the stopped first
//                               does not answer (or that its path was not
//                               handed over)
//   waiting-behind-<row>.png    the start that will end, a later start
//                               waiting behind it (nothing of its folder
//                               shown)
//   in-its-place-<row>.png      the later start, first now, showing its
//                               folder
//   unreadable-said.png         the first's message about a file it
//                               cannot open, the later start ended
//   unreadable-after-ok.png     the first after OK on it, its folder shown
//   slow-folder-held.png        the first while the slow folder's listing
//                               waits, the later start ended
//   slow-folder-shown.png       the slow folder shown once listed
//   held-local-shown.png        a local folder a later start handed over,
//                               shown while the sheet's source is held
//   held-sheet-repainted.png    the held sheet drawn again, its marks (the
//                               locked picture's among them) as its scan
//                               left them
//   held-sheet-handled.png      the held sheet after the pointer, the keys
//                               and the menus went over it: the whole sheet
//                               selected, the bars showing the raw picture,
//                               no colour under the pointer yet
//   held-colour-come.png        the colour under the pointer, come once the
//                               source answers
//   held-picture-shown.png      a picture of the held source a later start
//                               handed over, shown once the source answers
//   share-shown-<row>.png       the share's sheet (JPEG, TIFF and raw
//                               slides) in front, before the share fails
//   share-said-<row>.png        the server ended: the program's word that
//                               the share's folder is gone, over its sheet
//   box-closed-<row>.png        the share's sheet after the About box was
//                               closed over it
//   resized-<row>.png           the sheet laid out again in a smaller frame
//   preview-<row>.png           the JPEG's preview, or (the server ended)
//                               the word that it cannot be opened
//   share-closed-<row>.png      the local sheet left after File > Close of
//                               the share's
//   exit-question-<row>.png     File > Exit's question about the changed
//                               local sheet
#include "HeldSource.h"
#include "ProgramFixture.h"

#include <cctype>
#include <memory>
#include <fcntl.h>
#include <sys/mount.h>

namespace {

class HandOverJourney : public ProgramTest {
protected:
    static fs::path Peer() { return BinDir() / "instancepeer"; }

    // A runtime folder of its own, so that starts beside each other meet
    // only their own first instance. Its name is short: the socket's path
    // in it must fit a socket address.
    std::map<std::string, std::string> Runtime(size_t index) const {
        const fs::path folder = root_ / ("r" + std::to_string(index));
        fs::create_directories(folder);
        fs::permissions(folder, fs::perms::owner_all);
        return {{"XDG_RUNTIME_DIR", folder.string()}, {"DISPLAY", display_}};
    }

    // Starts instancepeer with the arguments in the runtime folder's
    // environment.
    Process StartPeer(const std::vector<std::string>& args, const std::map<std::string, std::string>& env) {
        return Start(args, {}, env, Peer());
    }
    static bool WaitForLine(const Process& p, const std::string& text,
                            std::chrono::milliseconds limit = std::chrono::seconds(15)) {
        return WaitUntil([&] { return ReadFile(p.stderrFile).find(text) != std::string::npos; }, limit,
                         [&] { return "no \"" + text + "\" in: " + ReadFile(p.stderrFile); });
    }
    // What a later start hears when it asks the running instance whether
    // it is ready, as it asks it.
    std::string AskReady(const std::map<std::string, std::string>& env) {
        Process ask = StartPeer({"ask", "Ready"}, env);
        WaitExit(ask, 15s);
        return ReadFile(ask.stderrFile);
    }

    // Whether the later start is in its wait between two polls of the first
    // instance (its main thread asleep): it has been told "not ready", or
    // found no server. Only that wait sleeps.
    static bool WaitingBetweenPolls(pid_t pid) {
        std::istringstream in(ReadFile("/proc/" + std::to_string(pid) + "/syscall"));
        long call = -1;
        in >> call;
        return call == 230 /* clock_nanosleep */ || call == 35 /* nanosleep */;
    }
    // Waits until the later start waits between its polls; false (the test
    // has failed) when it ended instead.
    static bool WaitUntilWaiting(Process& later) {
        int ended = -1;
        const bool waiting = WaitUntil(
            [&] {
                ended = WaitExit(later, 0ms);
                return ended != -1 || WaitingBetweenPolls(later.pid);
            },
            30s, [] { return std::string("the later start neither waits nor ends"); });
        EXPECT_TRUE(waiting && ended == -1)
            << "the later start ended with " << ended << ", not waiting: " << ReadFile(later.stderrFile);
        return waiting && ended == -1;
    }
};

const std::string kSilent = "Lumora is already running but does not answer.";

// The pictures of the held source: two finished ones and a raw one.
constexpr int kSharePictures = 3;

} // namespace

// A first instance that stops half-way through the hand-over (stopped, or
// busy in one long task: the system takes what is sent, nothing answers)
// is said not to answer, whichever exchange it stopped at, also those the
// toolkit's Poke and Execute carry without an answer; the path is not
// taken. One whose quit has closed its documents by the time the path
// comes refuses it, and the later start says so. The later starts run side
// by side, each against a first of its own; their boxes are closed as they
// come.
TEST_F(HandOverJourney, ALaterStartFacingAFirstStoppedAtAnyStepSaysSo) {
    struct Row {
        const char* name;
        int stopAt; // the exchange the first stops at (0 the greeting); -1 none
        bool withPath;
        const char* stoppedAt;
        bool ending; // the first refuses the path
    };
    const Row rows[] = {
        {"greeting", 0, true, "greeting Lumora later start", false},
        {"ready", 1, true, "Request Ready", false},
        {"raise", 2, true, "Execute Raise", false},
        {"raise-no-path", 2, false, "Execute Raise", false},
        {"visible", 3, true, "Request Visible", false},
        {"visible-set", 4, true, "Poke Visible", false},
        {"path", 5, true, "Request OpenFolder ", false},
        {"refused", -1, true, nullptr, true},
        {"none", -1, true, nullptr, false},
    };
    const fs::path folder = root_ / "Picks";
    fs::create_directories(folder);
    std::vector<Process> firsts, laters;
    for (const Row& row : rows) {
        const auto env = Runtime(firsts.size());
        std::vector<std::string> args = {"first", "--hidden"};
        if (row.stopAt >= 0) args.insert(args.end(), {"--stop-at", std::to_string(row.stopAt)});
        if (row.ending) args.push_back("--ending");
        firsts.push_back(StartPeer(args, env));
        ASSERT_TRUE(WaitForLine(firsts.back(), "listening")) << row.name;
        laters.push_back(
            Start(row.withPath ? std::vector<std::string>{folder.string()} : std::vector<std::string>{}, {}, env));
    }

    std::vector<int> status(laters.size(), -1);
    bool shot = false;
    const bool ended = WaitUntil(
        [&] {
            for (size_t i = 0; i < laters.size(); ++i)
                if (status[i] == -1) status[i] = WaitExit(laters[i], 0ms);
            const std::string box = FirstVisible("^Zyn Lumora$");
            if (!box.empty()) {
                if (!shot) Shoot(out_ / "stopped-first-said.png", 300ms);
                shot = true;
                std::system((BinDir() / "wmdelete").string().append(" " + box).c_str());
            }
            return std::count(status.begin(), status.end(), -1) == 0;
        },
        120s, [] { return std::string("a later start still waits"); });
    EXPECT_TRUE(ended);

    for (size_t i = 0; i < laters.size(); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.name);
        const std::string first = ReadFile(firsts[i].stderrFile), later = ReadFile(laters[i].stderrFile);
        if (row.ending) {
            EXPECT_EQ(status[i], 1) << later;
            EXPECT_NE(later.find(folder.string() + " was not handed over"), std::string::npos) << later;
            EXPECT_EQ(first.find("taken"), std::string::npos) << first;
            continue;
        }
        if (!row.stoppedAt) {
            EXPECT_EQ(status[i], 0) << later;
            EXPECT_NE(first.find("taken " + folder.string()), std::string::npos) << first;
            continue;
        }
        EXPECT_EQ(status[i], 1) << later;
        EXPECT_NE(later.find(kSilent), std::string::npos) << later;
        EXPECT_NE(first.find(std::string("stopped at ") + row.stoppedAt), std::string::npos) << first;
        EXPECT_EQ(first.find("taken"), std::string::npos) << first;
    }
}

// A start that will end answers "not ready" to a later start (a file
// manager's double-click on another folder meanwhile) and takes no path:
// the later start waits, and once the lock is free it starts as the first
// itself, showing its folder. A print from the command line waits for its
// folder's first scan, held here by a picture on a source that stops
// answering (its read waits on a pipe nobody writes to yet); a start whose
// installation check fails waits for its message to be answered.
TEST_F(HandOverJourney, ALaterStartWaitsForAStartThatWillEndAndTakesItsPlace) {
    const fs::path wanted = root_ / "Wanted";
    fs::create_directories(wanted);
    fs::copy_file(sample_ / "PICTURE01.JPG", wanted / "PICTURE01.JPG");
    const fs::path home = root_ / "home";
    fs::create_directories(home);
    // The toolkit's file printer only: its print server back end would wait
    // for ever without a server.
    std::ofstream(root_ / "config" / "gtk-3.0" / "settings.ini")
        << "[Settings]\ngtk-cursor-blink=false\ngtk-print-backends=file\n";

    struct Row {
        const char* name;
        std::function<Process(const std::map<std::string, std::string>&)> start;
        // Waits until the start holds (its wait, its message); false when it
        // does not come.
        std::function<bool()> holding;
        std::function<void()> release;
        int endStatus; // -1: 0 or 1
    };
    const fs::path held = root_ / "Held";
    fs::create_directories(held);
    fs::copy_file(sample_ / "PICTURE02.JPG", held / "PICTURE02.JPG");
    const fs::path stalled = held / "PICTURE99.JPG";
    fs::copy_file(sample_ / "PICTURE03.JPG", stalled);
    const fs::path gate = root_ / "gate";
    ASSERT_EQ(mkfifo(gate.c_str(), 0600), 0);
    fs::path texts;
    std::string box;
    const fs::path broken = ProgramFolderWithout("ZynWren3.so");
    const Row rows[] = {
        {"print",
         [&](const std::map<std::string, std::string>& env) {
             auto withHome = env;
             withHome.erase("DISPLAY");
             withHome["HOME"] = home.string();
             withHome["LUMORA_STALLED_FILE"] = stalled.string();
             withHome["LUMORA_STALLED_GATE"] = gate.string();
             Process p = Start({"--print-to", held.string(), "Print to File"}, home, withHome);
             texts = CurrentTexts();
             return p;
         },
         [&] {
             // The sheet is open, its scan held at the stalled picture.
             return WaitUntil([&] { return WindowText(texts, "tab 0 | ").rfind("Held", 0) == 0; }, 30s);
         },
         [&] {
             // The source answers: the scan goes on, and the print.
             const int end = open(gate.c_str(), O_RDWR);
             fs::remove(gate);
             if (end >= 0) close(end);
         },
         -1},
        {"installation-message",
         [&](const std::map<std::string, std::string>& env) {
             auto program = ProgramFolderEnvironment(broken);
             program.insert(env.begin(), env.end());
             program.erase("DISPLAY");
             return Start({sample_.string()}, {}, program, broken / "Lumora");
         },
         [&] { return !(box = FindWindow("^Zyn Lumora$", 30)).empty(); },
         [&] { std::system((BinDir() / "wmdelete").string().append(" " + box).c_str()); }, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto env = Runtime(&row - rows);
        Process ending = row.start(env);
        ASSERT_TRUE(row.holding()) << ReadFile(ending.stderrFile);
        EXPECT_NE(AskReady(env).find("answer 0"), std::string::npos) << "a start that will end answers ready";

        Process later = Start({wanted.string()}, {}, env);
        const bool waiting = WaitUntilWaiting(later);
        Shoot(out_ / ("waiting-behind-" + std::string(row.name) + ".png"), 300ms);
        EXPECT_FALSE(IsVisible("^Zyn Lumora - Wanted")) << "the start that will end shows the later start's folder";
        row.release();
        const int status = WaitExit(ending, 60s);
        if (row.endStatus >= 0) {
            EXPECT_EQ(status, row.endStatus) << ReadFile(ending.stderrFile);
        } else {
            EXPECT_TRUE(status == 0 || status == 1) << status << ": " << ReadFile(ending.stderrFile);
        }
        if (!waiting) continue;
        // The later start is the first now, showing its folder.
        const std::string frame = FindWindow("^Zyn Lumora - Wanted$", 60);
        EXPECT_FALSE(frame.empty()) << "the later start did not take its place: " << ReadFile(later.stderrFile);
        Shoot(out_ / ("in-its-place-" + std::string(row.name) + ".png"), 300ms);
        EXPECT_EQ(WaitExit(later, 0ms), -1) << "the later start ended: " << ReadFile(later.stderrFile);
        kill(later.pid, SIGKILL);
        WaitExit(later, 10s);
    }
}

// The window manager's close while a later start's connection is open (the
// later start still handing its paths over) ends the program as it would
// without it; while an automation client's connection is open it only hides
// the frame, the program kept for the client.
TEST_F(HandOverJourney, OnlyAnAutomationClientKeepsTheProgramOnClose) {
    for (const char* as : {"later", "automation"}) {
        SCOPED_TRACE(as);
        const auto env = Runtime(as[0] == 'l' ? 0 : 1);
        auto ownDisplay = env;
        ownDisplay.erase("DISPLAY");
        Process first = Start({sample_.string()}, {}, ownDisplay);
        const std::string frame = FindWindow("^Zyn Lumora - Sample Folder$", 30);
        ASSERT_FALSE(frame.empty()) << ReadFile(first.stderrFile);
        Process hold = StartPeer({"hold", as}, env);
        ASSERT_TRUE(WaitForLine(hold, "held"));
        std::system((BinDir() / "wmdelete").string().append(" " + frame).c_str());
        if (std::string(as) == "later") {
            EXPECT_EQ(WaitExit(first, 30s), 0) << "the program stayed: " << ReadFile(first.stderrFile);
        } else {
            EXPECT_TRUE(WaitUntil([&] { return !IsVisible("^Zyn Lumora - "); }, 15s));
            EXPECT_EQ(WaitExit(first, 0ms), -1) << "the program ended: " << ReadFile(first.stderrFile);
            kill(first.pid, SIGKILL);
            WaitExit(first, 10s);
        }
        kill(hold.pid, SIGKILL);
        WaitExit(hold, 10s);
    }
}

// A later start with a file the first cannot open (text named as a
// picture): the first takes the path and answers before it opens it, so the
// later start ends with status 0 while the message about the file is still
// up, its connection gone. OK on the message returns into nothing that
// connection left: the program runs on, answers, and quits as usual.
TEST_F(HandOverJourney, APathWhoseOpenShowsAMessageIsTakenAtOnce) {
    const auto env = Runtime(20);
    auto ownDisplay = env;
    ownDisplay.erase("DISPLAY");
    const fs::path bad = root_ / "bad.jpg";
    std::ofstream(bad) << "not a picture\n";
    Process first = Start({sample_.string()}, {}, ownDisplay);
    const std::string frame = FindWindow("^Zyn Lumora - Sample Folder$", 30);
    ASSERT_FALSE(frame.empty()) << ReadFile(first.stderrFile);

    Process later = Start({bad.string()}, {}, ownDisplay);
    EXPECT_EQ(WaitExit(later, 30s), 0) << ReadFile(later.stderrFile);
    const std::string box = FindWindow("^Zyn Lumora$", 30);
    ASSERT_FALSE(box.empty()) << "no message about the file: " << ReadFile(first.stderrFile);
    Shoot(out_ / "unreadable-said.png", 300ms);
    EXPECT_EQ(WaitExit(first, 0ms), -1) << "the first ended: " << ReadFile(first.stderrFile);

    KeysTo(box, "key Return");
    EXPECT_TRUE(WaitUntil([] { return !IsVisible("^Zyn Lumora$"); }, 15s)) << "the message stays up";
    EXPECT_NE(AskReady(env).find("answer 1"), std::string::npos) << "the first does not answer after OK";
    EXPECT_EQ(WaitExit(first, 0ms), -1) << "the first ended after OK: " << ReadFile(first.stderrFile);
    EXPECT_TRUE(IsVisible("^Zyn Lumora - Sample Folder$"));
    Shoot(out_ / "unreadable-after-ok.png", 300ms);
    std::system((BinDir() / "wmdelete").string().append(" " + frame).c_str());
    EXPECT_EQ(WaitExit(first, 30s), 0) << ReadFile(first.stderrFile);
}

// A later start with a folder whose listing is slow (a remote file system:
// here a listing held until the journey lets it go): the first answers
// before it lists, so the later start ends with status 0 while the listing
// still waits; the program answers while the listing waits, and the folder
// shows once it is listed.
TEST_F(HandOverJourney, APathWhoseOpenWaitsOnASlowListingIsTakenAtOnce) {
    const auto env = Runtime(21);
    const fs::path slow = root_ / "Slow";
    fs::create_directories(slow);
    fs::copy_file(sample_ / "PICTURE01.JPG", slow / "PICTURE01.JPG");
    auto firstEnv = env;
    firstEnv.erase("DISPLAY");
    firstEnv["LD_PRELOAD"] = (BinDir() / "slowlisting.so").string();
    firstEnv["LUMORA_TEST_SLOW_FOLDER"] = slow.string();
    Process first = Start({sample_.string()}, {}, firstEnv);
    const std::string frame = FindWindow("^Zyn Lumora - Sample Folder$", 30);
    ASSERT_FALSE(frame.empty()) << ReadFile(first.stderrFile);

    auto laterEnv = env;
    laterEnv.erase("DISPLAY");
    Process later = Start({slow.string()}, {}, laterEnv);
    EXPECT_EQ(WaitExit(later, 30s), 0) << ReadFile(later.stderrFile);
    // The open waits for the listing, the window answering meanwhile.
    EXPECT_NE(AskReady(env).find("answer 1"), std::string::npos) << "the program waits on the held listing";
    Shoot(out_ / "slow-folder-held.png", 300ms);

    std::ofstream(slow.string() + ".go") << "";
    EXPECT_TRUE(WaitForName(frame, "Zyn Lumora - Slow", 30)) << "the folder does not show: " << WindowName(frame);
    Shoot(out_ / "slow-folder-shown.png", 300ms);
    EXPECT_NE(AskReady(env).find("answer 1"), std::string::npos);
    std::system((BinDir() / "wmdelete").string().append(" " + frame).c_str());
    EXPECT_EQ(WaitExit(first, 30s), 0) << ReadFile(first.stderrFile);
}

// The window's thread asks nothing of a share: every call the program's
// main thread sends to the source is refused and told with its stack, held
// or not. A first start with the share's folder shows its frame and its
// sheet, whose slides are selected and drawn; each picture opens in its
// preview and closes; the slides are tagged; the File menu opens;
// a later start hands the folder over again; the quit asks about the
// changes and ends it.
TEST_F(HandOverJourney, TheWindowsThreadAsksNothingOfTheShare) {
    const fs::path backing = root_ / "ShareBacking", share = root_ / "Share";
    fs::create_directories(backing);
    for (const char* picture : {"PICTURE01.JPG", "PICTURE02.JPG", "SAMPLE01.ZYR"})
        fs::copy_file(sample_ / picture, backing / picture);
    HeldSource source;
    if (const std::string why = source.Mount(backing, share, out_ / "heldsource.txt", true); !why.empty())
        GTEST_SKIP() << "NO HELD SOURCE ON THIS MACHINE, the journey did not run: " << why;

    auto env = Runtime(22);
    env.erase("DISPLAY");
    Process first = Start({share.string()}, {}, env);
    const std::string frame = FindWindow("^Zyn Lumora - Share$", 30);
    ASSERT_FALSE(frame.empty()) << ReadFile(first.stderrFile) << source.WindowThreadCalls();
    ASSERT_TRUE(WaitForSheetCount(kSharePictures)) << source.WindowThreadCalls();
    WaitStill();
    KeysTo(frame, "key ctrl+a");
    EXPECT_TRUE(WaitForSelected(kSharePictures));
    Shoot(out_ / "share-sheet.png", 300ms);
    // Each picture opened by a double-click on its slide, shown and closed.
    for (int slide = 0; slide < kSharePictures; ++slide) {
        const auto [x, y] = SlidePoint(frame, slide);
        DesktopPointer::Clicks(x, y, 2);
        EXPECT_TRUE(WaitUntil([&] { return WindowName(frame).rfind("Zyn Lumora - Share", 0) != 0; }, 60s))
            << "slide " << slide << " did not open";
        WaitStill();
        Shoot(out_ / ("share-preview-" + std::to_string(slide) + ".png"), 300ms);
        EXPECT_TRUE(CloseFromFileMenu(frame));
        EXPECT_TRUE(WaitForName(frame, "Zyn Lumora - Share", 30));
    }
    // The slides tagged, the File menu opened over the changed sheet.
    KeysTo(frame, "key ctrl+f");
    EXPECT_TRUE(OpenMenu(frame, "key alt+f", "File"));
    Keys("key Escape");
    EXPECT_TRUE(WaitForMenu("File", false));
    // A later start handing the share's folder over: the open sheet comes
    // forward.
    Process later = Start({share.string()}, {}, env);
    EXPECT_EQ(WaitExit(later, 60s), 0) << ReadFile(later.stderrFile);
    EXPECT_TRUE(WaitForName(frame, "Zyn Lumora - Share", 30));
    // The quit asks about the changed sheet: No.
    std::system((BinDir() / "wmdelete").string().append(" " + frame).c_str());
    const std::string question = FindWindow("^Zyn Lumora$", 30);
    ASSERT_FALSE(question.empty()) << "the quit asked nothing";
    KeysTo(question, "key alt+n");
    EXPECT_EQ(WaitExit(first, 60s), 0) << ReadFile(first.stderrFile);
    EXPECT_EQ(source.WindowThreadCalls(), "") << "the window's thread asked the share";
}

// A sheet open on a source that stops answering (a share that dropped)
// keeps nothing of the program waiting on it: while the source is held, a
// later start with a local folder has its answer and sees its folder shown;
// the held sheet drawn again (its tab brought forward) draws its marks from
// what its scan found, and its File menu opens, the program answering
// meanwhile; the photographer's input over the held sheet (the pointer over
// every slide, a click and a Shift click that the bars follow, the keys that
// scroll, a right click's menu, a drag of the selection, the other menus)
// is answered as it comes, the colour under the pointer once the source
// answers; and a later start with a picture on the held source has its
// answer at once, the picture shown once the source answers again. No event
// held the program's window a second.
TEST_F(HandOverJourney, AHeldSourceKeepsTheProgramAnswering) {
    const fs::path backing = root_ / "ShareBacking", share = root_ / "Share";
    fs::create_directories(backing);
    // A raw picture too: its kind holds the image's own lock across every
    // read of its file.
    for (const char* picture : {"PICTURE01.JPG", "PICTURE02.JPG", "SAMPLE01.ZYR"})
        fs::copy_file(sample_ / picture, backing / picture);
    // A locked picture: its mark is one the held sheet draws.
    fs::permissions(backing / "PICTURE01.JPG", fs::perms::owner_read | fs::perms::group_read);
    HeldSource source;
    if (const std::string why = source.Mount(backing, share, out_ / "heldsource.txt"); !why.empty())
        GTEST_SKIP() << "NO HELD SOURCE ON THIS MACHINE, the journey did not run: " << why;

    const auto env = Runtime(22);
    auto ownDisplay = env;
    ownDisplay.erase("DISPLAY");
    Process first = Start({share.string()}, {}, ownDisplay);
    const std::string frame = FindWindow("^Zyn Lumora - Share$", 30);
    ASSERT_FALSE(frame.empty()) << ReadFile(first.stderrFile);
    const fs::path texts = CurrentTexts();
    ASSERT_TRUE(WaitForSheetCount(kSharePictures));
    WaitStill();
    // A later start's end status; its word that the first does not answer
    // is closed as it comes, so that it ends.
    const auto handOver = [&](const fs::path& path) {
        Process later = Start({path.string()}, {}, ownDisplay);
        int status = -1;
        WaitUntil(
            [&] {
                if (const std::string box = FirstVisible("^Zyn Lumora$"); !box.empty())
                    std::system((BinDir() / "wmdelete").string().append(" " + box).c_str());
                return (status = WaitExit(later, 0ms)) != -1;
            },
            60s);
        EXPECT_EQ(status, 0) << ReadFile(later.stderrFile);
        return status;
    };

    // A later start with a local folder.
    ASSERT_TRUE(source.Hold());
    handOver(sample_);
    EXPECT_TRUE(WaitForName(frame, "Zyn Lumora - Sample Folder", 30))
        << "the local folder is not shown while the source is held";
    Shoot(out_ / "held-local-shown.png", 300ms);
    ASSERT_TRUE(source.Answer());
    ASSERT_TRUE(WaitForName(frame, "Zyn Lumora - Sample Folder", 60)) << ReadFile(first.stderrFile);
    ASSERT_TRUE(WaitForSampleSheet());

    // The held sheet drawn again: its tab brought forward. Changed first,
    // while its source answers (every slide tagged), so that its File
    // menu's Save asks whether the folder takes it.
    const auto tabOf = [&](const std::string& name) -> std::optional<WindowBox> {
        for (int page = 0; page < 3; ++page)
            if (WindowText(texts, "tab " + std::to_string(page) + " | ").rfind(name, 0) == 0) {
                const std::string line = WindowText(texts, "page " + std::to_string(page) + " | ");
                WindowBox box{};
                if (std::sscanf(line.c_str(), "tab %d,%d,%d,%d", &box.x, &box.y, &box.width, &box.height) == 4)
                    return box;
            }
        return std::nullopt;
    };
    const std::optional<WindowBox> tab = tabOf("Share"), localTab = tabOf("Sample Folder");
    ASSERT_TRUE(tab && localTab) << ReadFile(texts);
    ClickMiddle(*tab);
    ASSERT_TRUE(WaitForName(frame, "Zyn Lumora - Share", 30));
    KeysTo(frame, "key ctrl+a");
    ASSERT_TRUE(WaitForSelected(kSharePictures));
    KeysTo(frame, "key ctrl+f");
    ClickMiddle(*localTab);
    ASSERT_TRUE(WaitForName(frame, "Zyn Lumora - Sample Folder", 30));
    ASSERT_TRUE(source.Hold());
    ClickMiddle(*tab);
    EXPECT_TRUE(WaitForName(frame, "Zyn Lumora - Share", 30)) << "the held sheet did not come forward";
    EXPECT_NE(AskReady(env).find("answer 1"), std::string::npos) << "the program waits on the held sheet";
    Shoot(out_ / "held-sheet-repainted.png", 300ms);
    // The File menu opened over the held sheet: its Save asks whether the
    // folder takes it.
    EXPECT_TRUE(OpenMenu(frame, "key alt+f", "File"));
    EXPECT_NE(AskReady(env).find("answer 1"), std::string::npos) << "the program waits on the held sheet's menu";
    Keys("key Escape");
    EXPECT_TRUE(WaitForMenu("File", false));

    // The pointer over each slide's picture: the position pane follows it
    // at once, the colour under it is sampled from the picture's file. The
    // middle of a slide is on its picture, however small (the raw one's).
    WindowBox sheet{}, tabBox{};
    for (int page = 0; page < 3; ++page)
        if (WindowText(texts, "tab " + std::to_string(page) + " | ").rfind("Share", 0) == 0)
            std::sscanf(WindowText(texts, "page " + std::to_string(page) + " | ").c_str(),
                        "tab %d,%d,%d,%d | window %d,%d,%d,%d", &tabBox.x, &tabBox.y, &tabBox.width, &tabBox.height,
                        &sheet.x, &sheet.y, &sheet.width, &sheet.height);
    ASSERT_GT(sheet.width, 0) << ReadFile(texts);
    // The slides of the first row at 100 %, 188 pixels apart.
    const auto pictureAt = [&sheet](int slide) {
        return std::pair<int, int>{sheet.x + 99 + 188 * slide, sheet.y + 113};
    };
    std::string position;
    for (int slide = 0; slide < kSharePictures; ++slide) {
        const auto [x, y] = pictureAt(slide);
        // Brought there in two steps, as a hand moves it; a point of its
        // own on each picture, two of which are alike.
        DesktopPointer::MoveTo(x - 3, y + 2);
        std::this_thread::sleep_for(kInputPause);
        DesktopPointer::MoveTo(x + 2 * slide, y);
        EXPECT_TRUE(WaitUntil([&] {
            const std::string now = StatusPane(3);
            return !now.empty() && now != position;
        })) << "the pointer over the held slide "
            << slide << " shows no position";
        position = StatusPane(3);
    }
    // A click on the background, one on a slide and a Shift click: the bars
    // follow the focused picture, the raw one last. (A press on a selected
    // slide keeps the selection, for a drag.)
    const auto [firstX, firstY] = pictureAt(0);
    const auto [lastX, lastY] = pictureAt(kSharePictures - 1);
    DesktopPointer::Click(lastX + 200, lastY + 200);
    EXPECT_TRUE(WaitForSelected(0)) << "a click on the held sheet's background";
    DesktopPointer::Click(firstX, firstY);
    EXPECT_TRUE(WaitForSelected(1)) << "a click on the held sheet";
    DesktopPointer::Click(lastX, lastY, 1, "shift");
    EXPECT_TRUE(WaitForSelected(kSharePictures)) << "a Shift click on the held sheet";
    // Ctrl clicks take slides out of the selection, each on a slide of its
    // own (two at one point would be a double-click, which opens).
    DesktopPointer::Click(firstX + 188, firstY, 1, "ctrl");
    EXPECT_TRUE(WaitForSelected(kSharePictures - 1)) << "a Ctrl click on the held sheet";
    DesktopPointer::Click(firstX, firstY, 1, "ctrl");
    EXPECT_TRUE(WaitForSelected(kSharePictures - 2)) << "a second Ctrl click on the held sheet";
    // A band drawn from the background right of the row over every slide.
    {
        const int bandX = sheet.x + 10 + kSharePictures * 188 + 20, bandY = sheet.y + 4;
        DesktopPointer::Press(bandX, bandY);
        for (int step = 1; step <= 6; ++step) {
            std::this_thread::sleep_for(kInputPause);
            DesktopPointer::MoveTo(bandX - step * (bandX - sheet.x - 4) / 6, bandY + step * 222 / 6);
        }
        DesktopPointer::Release(sheet.x + 4, bandY + 222);
    }
    EXPECT_TRUE(WaitForSelected(kSharePictures)) << "a band over the held sheet";
    // The keys that scroll.
    KeysTo(frame, "key Down Up Next Prior End Home");
    EXPECT_NE(AskReady(env).find("answer 1"), std::string::npos) << "the program waits on the held sheet's keys";
    // A right click's menu over a slide.
    DesktopPointer::Click(firstX, firstY, 3);
    EXPECT_TRUE(WaitUntil([&] { return ContextMenuOpen(texts); })) << "no menu at a right click on the held sheet";
    Keys("key Escape");
    EXPECT_TRUE(WaitUntil([&] { return !ContextMenuOpen(texts); }));
    // A drag of the selection, let go over the sheet it came from (which
    // takes nothing of its own).
    const bool dragged = StartDrag(lastX, lastY);
    EXPECT_TRUE(dragged) << "no drag from the held sheet";
    DesktopPointer::Release(lastX, lastY);
    EXPECT_TRUE(WaitUntil([] { return !DragRuns(); }, 30s)) << "the drag from the held sheet did not end";
    EXPECT_TRUE(WaitForSelected(kSharePictures));
    // The other menus of the bar.
    for (const char* menu : {"Edit", "View", "Image", "Window"}) {
        KeysTo(frame, std::string("key alt+") + char(std::tolower(menu[0])));
        EXPECT_TRUE(WaitForMenu(menu)) << menu;
        Keys("key Escape");
        EXPECT_TRUE(WaitForMenu(menu, false)) << menu;
    }
    EXPECT_NE(AskReady(env).find("answer 1"), std::string::npos) << "the program waits on the held sheet's input";
    Shoot(out_ / "held-sheet-handled.png", 300ms);
    // A double-click on a held slide: the picture cannot be read, and the
    // program says so once its bound is over, then goes on answering.
    const auto saysNoAnswer = [&](const std::string& name) {
        const std::string said = "message Zyn Lumora | Unable to open \"" + name + "\"";
        const bool shown = WaitUntil(
            [&] {
                const std::string now = ReadFile(texts);
                return now.find(said) != std::string::npos && now.find("does not answer") != std::string::npos;
            },
            60s);
        EXPECT_TRUE(shown) << "no word that the place of " << name << " does not answer";
        if (!shown) return;
        Shoot(out_ / ("held-open-" + name + ".png"), 300ms);
        Keys("key Return");
        EXPECT_TRUE(WaitUntil([&] { return ReadFile(texts).find(said) == std::string::npos; }, 30s));
    };
    DesktopPointer::Clicks(firstX, firstY, 2);
    saysNoAnswer("PICTURE01.JPG");
    EXPECT_NE(AskReady(env).find("answer 1"), std::string::npos) << "the program waits on a held picture's open";
    ASSERT_TRUE(source.Answer());
    ASSERT_NE(AskReady(env).find("answer 1"), std::string::npos) << ReadFile(first.stderrFile);
    // The colour comes once the source answers.
    DesktopPointer::MoveTo(firstX + 4, firstY + 4);
    EXPECT_TRUE(WaitUntil([] { return StatusPane(4).rfind("r: ", 0) == 0; }, 30s))
        << "no colour under the pointer once the source answers";
    Shoot(out_ / "held-colour-come.png", 300ms);

    // A later start with a picture on the held source: said not to answer;
    // handed over again once the source answers, it opens.
    ASSERT_TRUE(source.Hold());
    handOver(share / "PICTURE02.JPG");
    saysNoAnswer("PICTURE02.JPG");
    ASSERT_TRUE(source.Answer());
    handOver(share / "PICTURE02.JPG");
    EXPECT_TRUE(WaitForName(frame, "Zyn Lumora - PICTURE02.JPG", 60)) << ReadFile(first.stderrFile);
    Shoot(out_ / "held-picture-shown.png", 300ms);

    // The quit asks about the changed sheet: No.
    std::system((BinDir() / "wmdelete").string().append(" " + frame).c_str());
    const std::string question = FindWindow("^Zyn Lumora$", 30);
    ASSERT_FALSE(question.empty()) << "the quit asked nothing";
    KeysTo(question, "key alt+n");
    EXPECT_EQ(WaitExit(first, 30s), 0) << ReadFile(first.stderrFile);
    ExpectResponsive(first);
}

// A sheet of a share whose closes fail (the share answers each with EIO,
// as when the server finds a folder or a pipe where the file was) or whose
// server has ended (ENOTCONN), beside a changed sheet of a local folder.
// Every gesture that lets the share's pictures go (a box closed over the
// sheet and a resize of the frame, which lay it out again; a preview of
// one of its pictures opened and closed; File > Close of the sheet) leaves
// the program running, and File > Exit still asks about the local sheet:
// Yes saves its tags into its raw files and the program ends with status
// 0. A failed close of a picture only read loses nothing.
TEST_F(HandOverJourney, ASharesFailedClosesEndNoProgram) {
    struct Row {
        const char* name;
        bool serverEnds;  // else every close fails
        const char* said; // what the program says on its own once the share fails, if anything
    };
    const Row rows[] = {{"closes-fail", false, nullptr},
                        {"server-ended", true,
                         "Please close this folder and do not try to save anything in it.  The folder is no longer "
                         "present."}};
    // The local sheet's raw files, whose tags a save stores.
    const std::vector<std::string> localPictures = {"SAMPLE01.ZYR", "SAMPLE03.ZYR"};
    const auto round = [&](const Row& row, int index) {
        const std::string name = row.name;
        const fs::path backing = root_ / name / "ShareBacking", share = root_ / name / "Share",
                       local = root_ / name / "Local";
        fs::create_directories(backing);
        fs::create_directories(local);
        // A JPEG, a TIFF and a raw picture: each kind holds its file open
        // while its image lives.
        fs::copy_file(sample_ / "PICTURE01.JPG", backing / "PICTURE01.JPG");
        // The TIFF one as the program's own export writes it: the kind
        // opens only the maker's TIFF files.
        const std::string exported = (BinDir() / "coreclient").string() + " export '" +
                                     (sample_ / "PICTURE02.JPG").string() + "' '" +
                                     (backing / "PICTURE02.TIF").string() + "' --tiff >/dev/null";
        ASSERT_EQ(std::system(exported.c_str()), 0) << exported;
        fs::copy_file(sample_ / "SAMPLE01.ZYR", backing / "SAMPLE01.ZYR");
        for (const std::string& picture : localPictures) fs::copy_file(sample_ / picture, local / picture);
        HeldSource source;
        if (const std::string why = source.Mount(backing, share, out_ / ("heldsource-" + name + ".txt")); !why.empty())
            GTEST_SKIP() << "NO HELD SOURCE ON THIS MACHINE, the journey did not run: " << why;

        // A runtime folder of the round's own: a program a failed round
        // left is no first instance for the next.
        auto runtime = Runtime(30 + index);
        runtime.erase("DISPLAY");
        Process first = Start({share.string(), local.string()}, {}, runtime);
        // Whatever the round's end, its program ends with it.
        const std::unique_ptr<Process, void (*)(Process*)> ending(&first, [](Process* p) {
            if (p->pid <= 0) return;
            kill(p->pid, SIGKILL);
            waitpid(p->pid, nullptr, 0);
            p->pid = -1;
        });
        const std::string frame = FindWindow("^Zyn Lumora - ", 30);
        ASSERT_FALSE(frame.empty()) << ReadFile(first.stderrFile);
        const fs::path texts = CurrentTexts();
        // Whether the program still runs; said once it has ended.
        const auto lives = [&](const std::string& after) {
            const int status = WaitExit(first, 0ms);
            EXPECT_EQ(status, -1) << "the program ended after " << after << " (status " << status
                                  << "); its error output:\n"
                                  << ReadFile(first.stderrFile);
            return status == -1;
        };
        // A sheet's tab and its canvas, by the tab's text.
        const auto pageOf = [&](const std::string& tabText) -> std::optional<std::pair<WindowBox, WindowBox>> {
            for (int page = 0; page < 3; ++page)
                if (WindowText(texts, "tab " + std::to_string(page) + " | ") == tabText ||
                    WindowText(texts, "tab " + std::to_string(page) + " | ") == tabText + " (active)") {
                    WindowBox tab{}, sheet{};
                    if (std::sscanf(WindowText(texts, "page " + std::to_string(page) + " | ").c_str(),
                                    "tab %d,%d,%d,%d | window %d,%d,%d,%d", &tab.x, &tab.y, &tab.width, &tab.height,
                                    &sheet.x, &sheet.y, &sheet.width, &sheet.height) == 8)
                        return std::pair{tab, sheet};
                }
            return std::nullopt;
        };
        // A sheet brought forward by a click on its tab, where the frame
        // has it once the window manager placed it.
        const auto bringForward = [&](const std::string& tabText) {
            std::optional<std::pair<WindowBox, WindowBox>> page;
            EXPECT_TRUE(WaitUntil([&] { return (page = pageOf(tabText)).has_value(); }, 30s)) << ReadFile(texts);
            if (!page || !WaitPlaced("Zyn Lumora - ") || !(page = pageOf(tabText))) return false;
            ClickMiddle(page->first);
            return WaitForName(frame, "Zyn Lumora - " + tabText, 30);
        };

        // The local sheet changed: every slide tagged, not saved.
        ASSERT_TRUE(bringForward("Local"));
        ASSERT_TRUE(WaitForSheetCount(int(localPictures.size())));
        KeysTo(frame, "key ctrl+a");
        ASSERT_TRUE(WaitForSelected(int(localPictures.size())));
        KeysTo(frame, "key ctrl+f");

        // The share's sheet in front, each of its pictures read: the colour
        // under the pointer comes from the picture's file. The middle of a
        // slide is on its picture, however small (the raw one's).
        ASSERT_TRUE(bringForward("Share"));
        ASSERT_TRUE(WaitForSheetCount(kSharePictures));
        const std::optional<std::pair<WindowBox, WindowBox>> sharePage = pageOf("Share");
        ASSERT_TRUE(sharePage);
        const WindowBox sheet = sharePage->second;
        const auto pictureAt = [&sheet](int slide) {
            return std::pair<int, int>{sheet.x + 99 + 188 * slide, sheet.y + 113};
        };
        std::string colour;
        for (int slide = 0; slide < kSharePictures; ++slide) {
            const auto [x, y] = pictureAt(slide);
            DesktopPointer::MoveTo(x - 3, y + 2);
            std::this_thread::sleep_for(kInputPause);
            DesktopPointer::MoveTo(x, y);
            EXPECT_TRUE(WaitUntil([&] {
                const std::string now = StatusPane(4);
                return now.rfind("r: ", 0) == 0 && now != colour;
            })) << "no colour under the pointer over the share's slide "
                << slide;
            colour = StatusPane(4);
        }
        WaitStill();
        Shoot(out_ / ("share-shown-" + name + ".png"), 300ms);

        if (row.serverEnds)
            source.End();
        else
            ASSERT_TRUE(source.FailCloses());
        // A folder gone is found by the sheet's next look at it, and said
        // in a box over the sheet, which is answered.
        if (row.said) {
            const std::string said = std::string("message Zyn Lumora | ") + row.said;
            ASSERT_TRUE(WaitUntil([&] { return ReadFile(texts).find(said) != std::string::npos; }, 60s))
                << ReadFile(first.stderrFile);
            Shoot(out_ / ("share-said-" + name + ".png"), 300ms);
            const std::string box = FindWindow("^Zyn Lumora$", 10);
            ASSERT_FALSE(box.empty());
            KeysTo(box, "key Return");
            EXPECT_TRUE(WaitUntil([&] { return ReadFile(texts).find(said) == std::string::npos; }, 30s));
            if (!lives("the box that says the folder is gone")) return;
        }

        // A box opened and closed over the sheet (Help > About, its OK).
        ASSERT_TRUE(OpenMenu(frame, "key alt+h", "Help"));
        Keys("key a");
        ASSERT_FALSE(FindWindow("^About Zyn Lumora$", 15).empty()) << "no About box";
        ASSERT_TRUE(ClickControl("About Zyn Lumora", "OK"));
        EXPECT_TRUE(WaitUntil([&] { return !IsVisible("^About Zyn Lumora$"); }));
        if (!lives("a box closed over the sheet")) return;
        Shoot(out_ / ("box-closed-" + name + ".png"), 300ms);

        // The frame made smaller by the window manager: the sheet is laid
        // out again over a smaller canvas.
        const std::optional<WindowBox> was = WindowGeometry(frame);
        ASSERT_TRUE(was);
        std::system(("xdotool windowsize --sync " + frame + " " + std::to_string(was->width - 160) + " " +
                     std::to_string(was->height - 120) + " >/dev/null 2>&1")
                        .c_str());
        EXPECT_TRUE(WaitUntil([&] {
            const auto now = pageOf("Share");
            return now && now->second.width < sheet.width && now->second.height < sheet.height;
        })) << "the sheet was not laid out again: "
            << ReadFile(texts);
        WaitStill();
        if (!lives("a resize of the frame")) return;
        Shoot(out_ / ("resized-" + name + ".png"), 300ms);

        // A double-click on the JPEG slide, and the preview closed. With the
        // server gone the picture cannot be read, which the program says.
        const auto [jpegX, jpegY] = pictureAt(0);
        DesktopPointer::Clicks(jpegX, jpegY, 2);
        if (row.serverEnds) {
            const std::string said = "message Zyn Lumora | Unable to open \"PICTURE01.JPG\"";
            ASSERT_TRUE(WaitUntil([&] { return ReadFile(texts).find(said) != std::string::npos; }, 60s))
                << "no word that PICTURE01.JPG cannot be opened: " << ReadFile(texts);
            Shoot(out_ / ("preview-" + name + ".png"), 300ms);
            // Each pass of the preview's render that fails says so: every
            // box is answered, until the preview has closed.
            EXPECT_TRUE(WaitUntil(
                [&] {
                    if (const std::string box = FirstVisible("^Zyn Lumora$"); !box.empty()) {
                        KeysTo(box, "key Return");
                        WaitUntil([&] { return FirstVisible("^Zyn Lumora$") != box; });
                    }
                    return !pageOf("PICTURE01.JPG");
                },
                60s))
                << "the preview that cannot be read stays: " << ReadFile(texts);
        } else {
            ASSERT_TRUE(WaitForName(frame, "Zyn Lumora - PICTURE01.JPG", 60)) << ReadFile(first.stderrFile);
            WaitStill();
            Shoot(out_ / ("preview-" + name + ".png"), 300ms);
            ASSERT_TRUE(CloseFromFileMenu(frame)) << "the preview did not close";
            ASSERT_TRUE(WaitUntil([&] { return !pageOf("PICTURE01.JPG"); })) << ReadFile(texts);
        }
        ASSERT_TRUE(bringForward("Share"));
        if (!lives("a preview of a picture of the share")) return;

        // File > Close of the share's sheet: the local one is left.
        const bool closed = CloseFromFileMenu(frame);
        if (!lives("File > Close of the share's sheet")) return;
        ASSERT_TRUE(closed) << "the share's sheet did not close";
        EXPECT_TRUE(WaitUntil([&] { return !pageOf("Share") && pageOf("Local"); })) << ReadFile(texts);
        Shoot(out_ / ("share-closed-" + name + ".png"), 300ms);

        // File > Exit: the question about the local sheet, answered Yes.
        ASSERT_TRUE(OpenMenu(frame, "key alt+f", "File"));
        std::string question;
        for (int press = 0; press < 3 && question.empty(); ++press) {
            Keys("key x");
            question = FindWindow("^Zyn Lumora$", 10);
        }
        ASSERT_FALSE(question.empty()) << "File > Exit asked nothing: " << ReadFile(first.stderrFile);
        EXPECT_TRUE(WaitUntil([&] { return ReadFile(texts).find("\nmessage Zyn Lumora | ") != std::string::npos; }))
            << ReadFile(texts);
        Shoot(out_ / ("exit-question-" + name + ".png"), 300ms);
        KeysTo(question, "key alt+y");
        EXPECT_EQ(WaitExit(first, 60s), 0) << ReadFile(first.stderrFile);
        EXPECT_EQ(ReadFile(first.stderrFile).find("terminate called"), std::string::npos) << ReadFile(first.stderrFile);
        // The tags are in the local raw files, as a later reader finds them.
        for (const std::string& picture : localPictures) {
            const std::string opened =
                Capture((BinDir() / "coreclient").string() + " open '" + (local / picture).string() + "'");
            EXPECT_NE(opened.find("\"tagged\": true"), std::string::npos) << picture << ": " << opened;
        }
    };
    for (int index = 0; index < int(std::size(rows)); ++index) {
        SCOPED_TRACE(rows[index].name);
        round(rows[index], index);
        if (IsSkipped()) return;
    }
}
