#include "AutomationServer.h"
#include "CommandLine.h"
#include "FakeShell.h"
#include "InstallationCheck.h"
#include "RuntimeFolder.h"
#include "TempFolder.h"
#include "SecondInstance.h"
#include "ShutdownSequence.h"
#include "StartupSequence.h"
#include "YlmErrp.h"
#include "YlmError.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Message boxes that record the text and the icon.
class RecordingBoxes : public MessageBoxService {
public:
    int Show(const std::string& text, const std::string&, Buttons) override {
        shown.push_back(text);
        icons.push_back(kNoIcon);
        return kAnswerOk;
    }
    int ShowWithIcon(const std::string& text, const std::string&, Buttons, Icon icon) override {
        shown.push_back(text);
        icons.push_back(icon);
        return kAnswerOk;
    }
    std::vector<std::string> shown;
    std::vector<Icon> icons;
};

TEST(CommandLine, FlagsPrintsAndPaths) {
    const CommandLine line =
        ParseCommandLine({"--automation", "sub", "/abs/other", "--register", "--print", "a.zyr", "--print-to", "/b.tif",
                          "Office", "--unregister", "../up/x.jpg", "", "--frobnicate", "./dot/"},
                         "/home/ann/photos");
    EXPECT_TRUE(line.automation);
    EXPECT_FALSE(line.embedding);
    EXPECT_TRUE(line.StartsHidden());
    // Relative paths are made absolute here: the first instance has its own
    // working folder.
    EXPECT_EQ(line.paths, (std::vector<std::string>{"/home/ann/photos/sub", "/abs/other", "/home/ann/up/x.jpg",
                                                    "/home/ann/photos/--frobnicate", "/home/ann/photos/dot"}));
    EXPECT_EQ(line.prints, (std::vector<PrintRequest>{{"/home/ann/photos/a.zyr", ""}, {"/b.tif", "Office"}}));
    EXPECT_TRUE(line.error.empty());

    EXPECT_TRUE(ParseCommandLine({"--embedding"}, "/").embedding);
    EXPECT_FALSE(ParseCommandLine({"--print"}, "/").error.empty());
    EXPECT_FALSE(ParseCommandLine({"--print-to", "a.tif"}, "/").error.empty());
    EXPECT_TRUE(ParseCommandLine({}, "/").paths.empty());
}

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st.st_mode & 0777;
}

TEST(RuntimeFolder, PrivateFolderMadeAndChecked) {
    lumora::test::TempFolder xdg, tmp;
    const uid_t me = ::getuid();
    RuntimeFolder folder = ResolveRuntimeFolder(xdg.path().c_str(), tmp.path().c_str(), me);
    EXPECT_EQ(folder.path, (xdg.path() / "lumora").string());
    EXPECT_EQ(ModeOf(folder.path), 0700u);
    // Again: the folder is there and is ours.
    EXPECT_EQ(ResolveRuntimeFolder(xdg.path().c_str(), tmp.path().c_str(), me).path, folder.path);

    // Without XDG_RUNTIME_DIR: a folder of this user in TMPDIR.
    folder = ResolveRuntimeFolder("", tmp.path().c_str(), me);
    EXPECT_EQ(folder.path, (tmp.path() / ("lumora-" + std::to_string(me))).string());
    EXPECT_EQ(ModeOf(folder.path), 0700u);

    // One that others may enter, or that belongs to someone else, or a
    // link, is refused.
    ::chmod(folder.path.c_str(), 0755);
    RuntimeFolder open = ResolveRuntimeFolder(nullptr, tmp.path().c_str(), me);
    EXPECT_TRUE(open.path.empty());
    EXPECT_NE(open.error.find("other users"), std::string::npos);
    ::chmod(folder.path.c_str(), 0700);
    // Asked for another user, this user's folder is not theirs.
    fs::rename(folder.path, tmp.path() / ("lumora-" + std::to_string(me + 1)));
    RuntimeFolder other = ResolveRuntimeFolder(nullptr, tmp.path().c_str(), me + 1);
    EXPECT_TRUE(other.path.empty());
    EXPECT_NE(other.error.find("another user"), std::string::npos);
    fs::create_directory(tmp.path() / "elsewhere", tmp.path());
    ::chmod((tmp.path() / "elsewhere").c_str(), 0700);
    fs::create_directory_symlink(tmp.path() / "elsewhere", tmp.path() / ("lumora-" + std::to_string(me + 2)));
    EXPECT_TRUE(ResolveRuntimeFolder(nullptr, tmp.path().c_str(), me + 2).path.empty());
    EXPECT_TRUE(ResolveRuntimeFolder(nullptr, (tmp.path() / "missing" / "deeper").c_str(), me).path.empty());

    EXPECT_EQ(AutomationSocketPath("/run/user/1000/lumora"), "/run/user/1000/lumora/Lumora");
    EXPECT_EQ(AutomationSocketPath(""), "");
    EXPECT_EQ(AutomationSocketPath("/" + std::string(120, 'x')), "");
}

// A first instance as the second one sees it, over a connection that
// behaves as the toolkit's: only a Request is answered. A Poke or an
// Execute returns true once written, whatever the other side does with it
// (takes it, refuses it, or is stopped and never reads it); it fails only
// on a connection already gone.
class ScriptedTransport : public InstanceTransport {
public:
    class Connection : public InstanceConnection {
    public:
        explicit Connection(ScriptedTransport& t) : t_(t) {}
        bool Request(const std::string& item, std::string& answer, InstanceDeadline answerBy) override {
            t_.log.push_back("Request " + item);
            if (t_.Cut()) return false;
            if (t_.Stopped()) return t_.WaitUntil(answerBy);
            if (t_.refuseAt == t_.log.size()) return false;
            if (t_.polls > t_.answerPolls) return false;
            if (item == "Ready") {
                answer = t_.polls >= t_.readyAfter ? "1" : "0";
            } else if (item == "Visible") {
                answer = t_.visible ? "1" : "0";
            } else if (item.rfind("OpenFolder ", 0) == 0) {
                answer = t_.refusesPaths ? "0" : "1";
                if (!t_.refusesPaths) t_.opened.push_back(item.substr(11));
            } else {
                return false;
            }
            return true;
        }
        bool Poke(const std::string& item, const std::string& value, InstanceDeadline) override {
            t_.log.push_back("Poke " + item + " " + value);
            if (t_.Cut()) return false;
            if (!t_.Stopped() && t_.refuseAt != t_.log.size() && item == "Visible") t_.visible = value == "1";
            return true;
        }
        bool Execute(const std::string& command, InstanceDeadline) override {
            t_.log.push_back("Execute " + command);
            return !t_.Cut();
        }

    private:
        ScriptedTransport& t_;
    };

    bool TryTakeLock() override {
        if (lockFreeAfter >= 0 && polls >= lockFreeAfter) return true;
        return false;
    }
    std::unique_ptr<InstanceConnection> Connect(InstanceDeadline answerBy) override {
        ++polls;
        if (polls <= refuseConnections) return nullptr;
        // The system takes the connection, but a stopped server never
        // answers the greeting that makes it one.
        if (Stopped()) {
            WaitUntil(answerBy);
            return nullptr;
        }
        return std::make_unique<Connection>(*this);
    }
    void SleepMs(int ms) override {
        slept.push_back(ms);
        now += std::chrono::milliseconds(ms);
    }
    InstanceDeadline Now() override { return InstanceDeadline(now); }

    // A stopped first instance reads nothing: a Request waits until its
    // deadline and fails. Without one it lasts the toolkit's own ten
    // minutes.
    bool Stopped() const { return polls >= stoppedFromPoll || (stoppedAtLog > 0 && log.size() >= stoppedAtLog); }
    bool Cut() const { return cutAtLog > 0 && log.size() >= cutAtLog; }
    bool WaitUntil(InstanceDeadline answerBy) {
        if (answerBy == InstanceDeadline::max())
            now += std::chrono::minutes(10);
        else
            now = std::max(now, std::chrono::duration_cast<std::chrono::milliseconds>(answerBy.time_since_epoch()));
        return false;
    }

    std::chrono::milliseconds now{0};
    int polls = 0;
    int answerPolls = 1 << 30; // the server answers nothing after this poll
    int readyAfter = 0;
    int refuseConnections = 0;
    int lockFreeAfter = -1;        // never
    int stoppedFromPoll = 1 << 30; // the first instance is stopped from this poll on
    size_t stoppedAtLog = 0;       // or from this log entry on (1-based), which it never reads; 0 never
    size_t refuseAt = 0;           // the log entry the server refuses (1-based); 0 none
    size_t cutAtLog = 0;           // the connection is gone from this log entry on (1-based); 0 never
    bool refusesPaths = false;     // the first answers "0" to every path (it is ending)
    bool visible = true;
    std::vector<std::string> log;
    std::vector<std::string> opened; // the paths the first took
    std::vector<int> slept;
};

const std::string kSilent = "Lumora is already running but does not answer.\nEnd the running Lumora, then start it "
                            "again.";

TEST(SecondInstance, WaitsForReadyThenForwardsEveryPath) {
    ScriptedTransport t;
    t.refuseConnections = 1; // the server is not up yet
    t.readyAfter = 3;
    t.visible = false; // an automation start
    RecordingBoxes boxes;
    const SecondInstanceResult r = RunSecondInstance(t, "/run/lumora/Lumora", {"/home/ann/sub", "/abs/other"}, boxes);
    EXPECT_EQ(r.outcome, SecondInstanceResult::kForwarded);
    EXPECT_EQ(t.slept, (std::vector<int>{100, 100}));
    // Each path on a Request the first answers once it has taken it; the
    // Request after Raise and the Visible set says they arrived.
    EXPECT_EQ(t.log, (std::vector<std::string>{"Request Ready", "Request Ready", "Execute Raise", "Request Visible",
                                               "Poke Visible 1", "Request OpenFolder /home/ann/sub", "Request Visible",
                                               "Request OpenFolder /abs/other"}));
    EXPECT_EQ(t.opened, (std::vector<std::string>{"/home/ann/sub", "/abs/other"}));
    EXPECT_TRUE(boxes.shown.empty());

    // No paths: only brought forward, which an answer confirms.
    ScriptedTransport plain;
    EXPECT_EQ(RunSecondInstance(plain, "/s", {}, boxes).outcome, SecondInstanceResult::kForwarded);
    EXPECT_EQ(plain.log, (std::vector<std::string>{"Request Ready", "Execute Raise", "Request Visible"}));
}

TEST(SecondInstance, FreeLockMeansStartingAsTheFirst) {
    // The first instance failed its start-up (never ready) and then ended:
    // the wait stops as soon as the lock is free.
    ScriptedTransport t;
    t.readyAfter = 1000000;
    t.lockFreeAfter = 5;
    RecordingBoxes boxes;
    EXPECT_EQ(RunSecondInstance(t, "/s", {"/a"}, boxes).outcome, SecondInstanceResult::kStartAsFirst);
    EXPECT_EQ(t.polls, 5);
    EXPECT_TRUE(boxes.shown.empty());
}

// A folder whose socket's path does not fit a socket's address still holds
// the first start's lock (it runs, without the socket), but a later start
// that cannot reach it tells the user why, not an empty reason.
TEST(RuntimeFolder, ALaterStartSaysWhyTheSocketCannotBeReached) {
    lumora::test::TempFolder tmp;
    const uid_t me = ::getuid();
    const size_t room = sizeof(sockaddr_un{}.sun_path);
    const std::string tail = "/lumora-" + std::to_string(me) + "/" + kAutomationProgramId;
    for (const size_t length : {room - 1, room, room + 20}) {
        SCOPED_TRACE(length);
        const size_t base = tmp.path().string().size() + 1;
        ASSERT_LT(base + tail.size(), length);
        const fs::path deep = tmp.path() / std::string(length - base - tail.size(), 'd');
        fs::create_directories(deep);
        const RuntimeFolder folder = ResolveRuntimeFolder(nullptr, deep.c_str(), me);
        EXPECT_FALSE(folder.path.empty()) << folder.error;
        const std::string why = NoSocketReason(folder);
        if (length < room) {
            EXPECT_EQ(why, "");
            continue;
        }
        EXPECT_NE(why.find("too long"), std::string::npos) << "the reason: \"" << why << "\"";
        ScriptedTransport transport;
        RecordingBoxes boxes;
        const SecondInstanceResult r = RunSecondInstance(transport, AutomationSocketPath(folder.path), {}, boxes, why);
        EXPECT_EQ(r.outcome, SecondInstanceResult::kFailed);
        EXPECT_EQ(r.message, "Lumora cannot start.\n" + why);
    }
    const RuntimeFolder refused{"", "The folder /x may be entered by other users."};
    EXPECT_EQ(NoSocketReason(refused), refused.error);
}

TEST(SecondInstance, WithoutTheRuntimeFolderItSaysWhy) {
    RecordingBoxes boxes;
    ScriptedTransport t;
    const SecondInstanceResult r =
        RunSecondInstance(t, "", {"/a"}, boxes, "The folder /run/user/5/lumora cannot be made: Permission denied");
    EXPECT_EQ(r.outcome, SecondInstanceResult::kFailed);
    EXPECT_EQ(r.message, "Lumora cannot start.\nThe folder /run/user/5/lumora cannot be made: Permission denied");
    EXPECT_EQ(boxes.shown, std::vector<std::string>{r.message});
    EXPECT_TRUE(t.log.empty());
}

// A first instance that refuses a path (its quit has closed the documents)
// or whose connection goes half-way (it ended): the later start says which
// path it could not hand over, sends nothing more and ends with status 1;
// one that goes with no path to hand over is said not to be reachable.
TEST(SecondInstance, APathTheFirstDoesNotTakeIsSaid) {
    // The log of two paths to a shown frame: 1 Ready, 2 Raise, 3 Visible,
    // 4 the first path, 5 Visible, 6 the second path.
    struct Row {
        const char* what;
        std::vector<std::string> paths;
        size_t refuseAt, cutAtLog;
        bool refusesPaths;
        size_t logSize;
        const char* message;
    };
    const std::string notFirst =
        "/a was not handed over: the running Lumora is closing.\nStart Lumora again to open it.";
    const std::string notSecond =
        "/b was not handed over: the running Lumora is closing.\nStart Lumora again to open it.";
    const Row rows[] = {
        {"the first path refused", {"/a", "/b"}, 0, 0, true, 4, notFirst.c_str()},
        {"gone when brought forward", {"/a", "/b"}, 0, 2, false, 2, notFirst.c_str()},
        {"Visible refused", {"/a", "/b"}, 3, 0, false, 3, notFirst.c_str()},
        {"gone at the first path", {"/a", "/b"}, 0, 4, false, 4, notFirst.c_str()},
        {"gone at the second path", {"/a", "/b"}, 0, 6, false, 6, notSecond.c_str()},
        {"gone with nothing to hand over", {}, 0, 3, false, 3, "IDS_ERR_NO_LM_EXE"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ScriptedTransport t;
        t.refuseAt = row.refuseAt;
        t.cutAtLog = row.cutAtLog;
        t.refusesPaths = row.refusesPaths;
        RecordingBoxes boxes;
        const SecondInstanceResult r = RunSecondInstance(t, "/s", row.paths, boxes);
        EXPECT_EQ(r.outcome, SecondInstanceResult::kFailed);
        EXPECT_EQ(r.message, row.message);
        EXPECT_EQ(boxes.shown, std::vector<std::string>{r.message});
        EXPECT_EQ(t.log.size(), row.logSize) << "sent after the failure";
    }
}

// A first instance that holds its lock and stays silent: its server gone,
// or one that takes connections and answers nothing, from the start or
// after it answered "not ready". The later start says so and ends once the
// bound has passed without an answer. (The lock comes free after ten
// thousand polls, so a start that would wait for ever ends the test.)
TEST(SecondInstance, ASilentFirstInstanceIsReportedOnceTheBoundHasPassed) {
    constexpr std::chrono::milliseconds kBound{1000};
    struct Case {
        const char* what;
        int refuseConnections;
        int answerPolls;
        int silenceFrom; // the poll whose time the silence counts from: the first, or the last answered
    };
    const Case cases[] = {
        {"server gone", 1 << 30, 1 << 30, 1},
        {"connections taken, nothing answered", 0, 0, 1},
        {"silent after answering not ready", 0, 25, 25},
    };
    for (const Case& c : cases) {
        ScriptedTransport t;
        t.readyAfter = 1 << 30;
        t.lockFreeAfter = 10000;
        t.refuseConnections = c.refuseConnections;
        t.answerPolls = c.answerPolls;
        RecordingBoxes boxes;
        const SecondInstanceResult r = RunSecondInstance(t, "/s", {"/a"}, boxes, {}, kBound);
        EXPECT_EQ(r.outcome, SecondInstanceResult::kFailed) << c.what;
        EXPECT_EQ(r.message, kSilent) << c.what;
        EXPECT_EQ(boxes.shown, std::vector<std::string>{r.message}) << c.what;
        // Polled every 100 ms until the bound had passed since the last
        // answer, and no longer.
        EXPECT_EQ(t.polls, c.silenceFrom + 10) << c.what;
        EXPECT_EQ(t.now, std::chrono::milliseconds(100 * (t.polls - 1))) << c.what;
        EXPECT_EQ(std::count(t.log.begin(), t.log.end(), "Execute Raise"), 0) << c.what;
    }
}

// A first instance that is stopped (or busy in one long task) has its
// connections taken by the system but reads nothing, before it was ready or
// at any step of the hand-over: what it was sent last goes unread, and the
// answer the later start waits for next never comes. The wait ends once the
// bound has passed since its last answer, and the later start says so; it
// never takes a Poke or an Execute for an answer.
TEST(SecondInstance, AFirstInstanceStoppedAtAnyStepIsReportedWithinTheBound) {
    constexpr std::chrono::milliseconds kBound{1000};
    // The hand-over of one path to a hidden frame, once ready at the third
    // poll (200 ms): 1-3 Ready, 4 Raise, 5 Visible, 6 Visible set, 7 the
    // path; with no path 4 Raise, 5 Visible.
    struct Case {
        const char* what;
        int stoppedFromPoll;
        size_t stoppedAtLog; // the first exchange it never reads
        std::vector<std::string> paths;
        std::chrono::milliseconds lastAnswer; // when the first instance last answered
    };
    const Case cases[] = {
        {"stopped before the first poll", 1, 0, {"/a"}, std::chrono::milliseconds(0)},
        {"stopped after answering not ready", 25, 0, {"/a"}, std::chrono::milliseconds(2300)},
        {"stopped when asked to come forward", 1 << 30, 4, {"/a"}, std::chrono::milliseconds(200)},
        {"stopped when asked to come forward, no path", 1 << 30, 4, {}, std::chrono::milliseconds(200)},
        {"stopped when asked whether it shows", 1 << 30, 5, {"/a"}, std::chrono::milliseconds(200)},
        {"stopped when asked to show", 1 << 30, 6, {"/a"}, std::chrono::milliseconds(200)},
        {"stopped when handed the path", 1 << 30, 7, {"/a"}, std::chrono::milliseconds(200)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedTransport t;
        t.readyAfter = c.stoppedAtLog > 0 ? 3 : 1 << 30;
        t.lockFreeAfter = 10000;
        t.stoppedFromPoll = c.stoppedFromPoll;
        t.stoppedAtLog = c.stoppedAtLog;
        t.visible = false;
        RecordingBoxes boxes;
        const SecondInstanceResult r = RunSecondInstance(t, "/s", c.paths, boxes, {}, kBound);
        EXPECT_EQ(r.outcome, SecondInstanceResult::kFailed);
        EXPECT_EQ(r.message, kSilent);
        EXPECT_EQ(boxes.shown, std::vector<std::string>{r.message});
        EXPECT_EQ(t.now, c.lastAnswer + kBound);
        EXPECT_TRUE(t.opened.empty());
    }
}

TEST(SecondInstance, AFirstInstanceStillStartingIsWaitedFor) {
    // Silent for most of the bound (the splash, the frame loading), then
    // "not ready" for many times the bound (a start-up message the user has
    // not answered yet, a print waiting for its folder), then ready: the
    // paths are handed over.
    ScriptedTransport t;
    t.refuseConnections = 9;
    t.readyAfter = 500;
    RecordingBoxes boxes;
    const SecondInstanceResult r = RunSecondInstance(t, "/s", {"/a"}, boxes, {}, std::chrono::milliseconds(1000));
    EXPECT_EQ(r.outcome, SecondInstanceResult::kForwarded);
    EXPECT_EQ(t.polls, 500);
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(t.opened, std::vector<std::string>{"/a"});
}

class FakeTarget : public AutomationTarget {
public:
    bool IsMainFrameVisible() override { return visible; }
    void ShowMainFrame(bool show) override {
        visible = show;
        log.push_back(show ? "show" : "hide");
    }
    void OpenDocument(const std::string& path, std::function<void(bool)> there) override {
        const bool found = !missing.count(path);
        log.push_back((found ? "open " : "not there ") + path);
        // Whatever is no file stands for a folder.
        std::error_code ec;
        if (found) there(!fs::is_regular_file(path, ec));
    }
    void BringForward() override { log.push_back("raise"); }
    bool visible = false;
    std::set<std::string> missing;
    std::vector<std::string> log;
};

TEST(AutomationServer, Items) {
    FakeProfileStore store;
    FakeTarget target;
    AutomationServer server(target);
    server.SetReady();
    std::string answer;
    EXPECT_TRUE(server.OnRequest("Ready", answer));
    EXPECT_EQ(answer, "1");
    EXPECT_TRUE(server.OnRequest("Visible", answer));
    EXPECT_EQ(answer, "0");
    EXPECT_FALSE(server.OnRequest("Nothing", answer));

    EXPECT_TRUE(server.OnPoke("Visible", "0")); // already hidden: nothing
    EXPECT_TRUE(server.OnPoke("Visible", "1"));
    EXPECT_TRUE(server.OnPoke("Visible", "1"));
    EXPECT_FALSE(server.OnPoke("Visible", "yes"));
    EXPECT_TRUE(server.OnPoke("OpenFolder", "/home/ann/sub"));
    EXPECT_FALSE(server.OnPoke("OpenFolder", ""));
    // The answered form: "1" once the path is opened.
    EXPECT_TRUE(server.OnRequest("OpenFolder /home/ann/Picks", answer));
    EXPECT_EQ(answer, "1");
    EXPECT_TRUE(server.OnRequest("OpenFolder ", answer));
    EXPECT_EQ(answer, "0");
    EXPECT_TRUE(server.OnExecute("Raise"));
    EXPECT_FALSE(server.OnExecute("Quit"));
    EXPECT_EQ(target.log, (std::vector<std::string>{"show", "open /home/ann/sub", "open /home/ann/Picks", "raise"}));
    EXPECT_EQ(store.Value("LastFileOpenDialogPath"), "/home/ann/Picks");
}

// Paths are taken only while the program runs: not while it starts (a
// start that prints, or whose check fails, ends and would take the path
// with it) nor once its quit has closed the documents. Ready says so, and
// a path handed over then, on either form, is refused and not opened.
TEST(AutomationServer, PathsAreTakenOnlyWhileTheProgramRuns) {
    struct Row {
        const char* phase;
        void (*enter)(AutomationServer&);
        const char* ready;
        bool takes;
    };
    const Row rows[] = {
        {"starting", [](AutomationServer&) {}, "0", false},
        {"running", [](AutomationServer& s) { s.SetReady(); }, "1", true},
        {"ending",
         [](AutomationServer& s) {
             s.SetReady();
             s.SetEnding();
         },
         "0", false},
        // The frame's ticks after the quit do not make it ready again.
        {"ending, ticked",
         [](AutomationServer& s) {
             s.SetReady();
             s.SetEnding();
             s.SetReady();
         },
         "0", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.phase);
        FakeProfileStore store;
        FakeTarget target;
        AutomationServer server(target);
        row.enter(server);
        std::string answer;
        EXPECT_TRUE(server.OnRequest("Ready", answer));
        EXPECT_EQ(answer, row.ready);
        EXPECT_TRUE(server.OnRequest("OpenFolder /home/ann/sub", answer));
        EXPECT_EQ(answer, row.takes ? "1" : "0");
        EXPECT_EQ(server.OnPoke("OpenFolder", "/home/ann/other"), row.takes);
        EXPECT_EQ(target.log, row.takes ? (std::vector<std::string>{"open /home/ann/sub", "open /home/ann/other"})
                                        : std::vector<std::string>{});
        EXPECT_EQ(store.Has("LastFileOpenDialogPath"), row.takes);
        // Visible and Raise answer in every phase.
        EXPECT_TRUE(server.OnRequest("Visible", answer));
        EXPECT_TRUE(server.OnExecute("Raise"));
    }
}

// File > Open starts in a folder: after a file was handed over, the file's
// own folder; after a folder, that folder; a path that is not there is
// told to the user (the later start has it taken) and changes nothing.
TEST(AutomationServer, TheOpenFolderOfAHandedOverPathIsAFolderThatIsThere) {
    lumora::test::TempFolder root;
    const fs::path shoot = root.path() / "Shoot";
    fs::create_directories(shoot / "Picks");
    std::ofstream(shoot / "IMG_0001.JPG") << "picture";
    FakeProfileStore store;
    FakeTarget target;
    target.missing = {(shoot / "Gone").string()};
    AutomationServer server(target);
    server.SetReady();
    std::string answer;
    EXPECT_TRUE(server.OnPoke("OpenFolder", (shoot / "IMG_0001.JPG").string()));
    EXPECT_EQ(store.Value("LastFileOpenDialogPath"), shoot.string());
    EXPECT_TRUE(server.OnRequest("OpenFolder " + (shoot / "Picks").string(), answer));
    EXPECT_EQ(answer, "1");
    EXPECT_EQ(store.Value("LastFileOpenDialogPath"), (shoot / "Picks").string());
    for (bool request : {false, true}) {
        if (request) {
            EXPECT_TRUE(server.OnRequest("OpenFolder " + (shoot / "Gone").string(), answer));
            EXPECT_EQ(answer, "1");
        } else {
            EXPECT_TRUE(server.OnPoke("OpenFolder", (shoot / "Gone").string()));
        }
        EXPECT_EQ(store.Value("LastFileOpenDialogPath"), (shoot / "Picks").string());
    }
    EXPECT_EQ(target.log, (std::vector<std::string>{
                              "open " + (shoot / "IMG_0001.JPG").string(), "open " + (shoot / "Picks").string(),
                              "not there " + (shoot / "Gone").string(), "not there " + (shoot / "Gone").string()}));
}

TEST(InstallationCheck, Table) {
    struct Case {
        const char* what;
        std::function<void(InstallationStatus&)> set;
        InstallationVerdict verdict;
        const char* message;
    } cases[] = {
        {"all well", [](InstallationStatus&) {}, InstallationVerdict::kOk, nullptr},
        {"no core",
         [](InstallationStatus& s) {
             s.havePool = false;
             s.wren3Driver = 5;
         },
         InstallationVerdict::kNoCore, nullptr},
        {"Wren3", [](InstallationStatus& s) { s.wren3Driver = 1303; }, InstallationVerdict::kNotInstalled, "60047"},
        {"Wren4", [](InstallationStatus& s) { s.wren4Driver = -1; }, InstallationVerdict::kNotInstalled, "60047"},
        {"Plover", [](InstallationStatus& s) { s.ploverDriver = 2; }, InstallationVerdict::kNotInstalled, "60047"},
        {"sharpen", [](InstallationStatus& s) { s.sharpenLibrary = 2; }, InstallationVerdict::kNotInstalled, "60047"},
        {"scale", [](InstallationStatus& s) { s.scalePlugIn = 2; }, InstallationVerdict::kNotInstalled, "60047"},
        {"colour engine", [](InstallationStatus& s) { s.colorEngine = 1731; }, InstallationVerdict::kNotInstalled,
         "60047"},
        {"profile", [](InstallationStatus& s) { s.missingProfiles = {"ORVEX sRGB.icc"}; },
         InstallationVerdict::kNotInstalled, "60047"},
        {"both",
         [](InstallationStatus& s) {
             s.cameraInterface = 3;
             s.scalePlugIn = 2;
         },
         InstallationVerdict::kNotInstalled, "60047"},
        {"older cameras", [](InstallationStatus& s) { s.cameraInterface = 3; },
         InstallationVerdict::kOlderCameraInterface, "60046"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InstallationStatus status;
        status.havePool = true;
        c.set(status);
        RecordingBoxes boxes;
        std::string english;
        EXPECT_EQ(CheckInstallation(status, boxes, &english), c.verdict);
        if (!c.message) {
            EXPECT_TRUE(boxes.shown.empty());
            continue;
        }
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(english, boxes.shown[0]);
        if (std::string(c.message) == "60047") {
            EXPECT_EQ(english, "Lumora is not properly installed.\nFiles needed by Lumora are missing.\nPlease use "
                               "the installer to correct this problem.");
            EXPECT_EQ(boxes.icons[0], MessageBoxService::kStop);
        } else {
            EXPECT_NE(english.find("older camera models"), std::string::npos);
        }
    }
}

// The program's steps, recorded.
class RecordingSteps : public StartupSteps {
public:
    void OpenSettings() override { log.push_back("settings"); }
    bool RunSplash() override {
        log.push_back("splash");
        return frameMade;
    }
    void SetAppName(const std::string& name) override { log.push_back("name " + name); }
    void LoadRecentFiles() override { log.push_back("recent"); }
    void RegisterTemplates() override { log.push_back("templates"); }
    bool LoadMainFrame() override {
        log.push_back("frame");
        return frameLoads;
    }
    void StartAutomationServer() override { log.push_back("server"); }
    void CreateCore() override {
        log.push_back("core");
        if (coreThrows) coreThrows();
    }
    InstallationStatus ReadInstallation() override {
        log.push_back("check");
        return installation;
    }
    void AddToRecentFiles(const std::string& path) override { log.push_back("mru " + path); }
    void SetUserControl(bool user) override { log.push_back(user ? "user" : "no user"); }
    PathFound FindPath(const std::string& path) override {
        if (silent.count(path)) return PathFound::NoAnswer;
        return missing.count(path) ? PathFound::NotThere : PathFound::There;
    }
    bool OpenDocument(const std::string& path) override {
        log.push_back("open " + path);
        // A path that is not there opens as nothing.
        return opens && !missing.count(path);
    }
    void OpenWhenRunning(const std::string& path) override { log.push_back("open when running " + path); }
    bool PrintDocument(const PrintRequest& r) override {
        log.push_back("print " + r.path + " " + r.printer);
        return true;
    }
    void ShowMainFrame() override { log.push_back("show"); }
    void SetReady() override { log.push_back("ready"); }
    void UpdateSendToMenuItem() override { log.push_back("send to"); }

    bool frameMade = true, frameLoads = true, opens = true;
    std::set<std::string> missing; // paths that are not there
    std::set<std::string> silent;  // paths whose place does not answer
    std::function<void()> coreThrows;
    InstallationStatus installation = [] {
        InstallationStatus s;
        s.havePool = true;
        return s;
    }();
    std::vector<std::string> log;
};

class FirstTransport : public ScriptedTransport {
public:
    bool TryTakeLock() override { return true; }
};

TEST(Startup, FirstInstanceInOrder) {
    RecordingSteps steps;
    FirstTransport lock;
    RecordingBoxes boxes;
    std::ostringstream err;
    const StartupResult r = RunStartup(steps, lock, {"sub"}, "/home/ann", "/run/lumora/Lumora", boxes, err);
    EXPECT_TRUE(r.run);
    EXPECT_TRUE(r.firstInstance);
    EXPECT_EQ(steps.log, (std::vector<std::string>{"settings", "splash", "name Zyn Lumora", "recent", "templates",
                                                   "frame", "server", "core", "check", "mru /home/ann/sub",
                                                   "open /home/ann/sub", "user", "show", "ready", "send to"}));
    EXPECT_TRUE(err.str().empty());
}

// A folder that is no longer there: the start says so, leaves it out and
// goes on as a start without it would; the other paths open.
TEST(Startup, APathThatIsNotThereIsSaidAndLeftOut) {
    RecordingSteps steps;
    steps.missing = {"/home/ann/Shoot"};
    FirstTransport lock;
    RecordingBoxes boxes;
    std::ostringstream err;
    const StartupResult r =
        RunStartup(steps, lock, {"Shoot", "/home/ann/Picks"}, "/home/ann", "/run/lumora/Lumora", boxes, err);
    EXPECT_TRUE(r.run);
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(boxes.shown, (std::vector<std::string>{"Unable to open \"Shoot\"\nThere is no folder or file at "
                                                     "/home/ann/Shoot."}));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(err.str(), boxes.shown[0] + "\n");
    ASSERT_GE(steps.log.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(steps.log.end() - 5, steps.log.end()),
              (std::vector<std::string>{"open /home/ann/Picks", "user", "show", "ready", "send to"}));
    EXPECT_EQ(std::count(steps.log.begin(), steps.log.end(), "open /home/ann/Shoot"), 0);
    // Nor does it join the recent files; the path that is there does.
    EXPECT_EQ(std::count(steps.log.begin(), steps.log.end(), "mru /home/ann/Shoot"), 0);
    EXPECT_EQ(std::count(steps.log.begin(), steps.log.end(), "mru /home/ann/Picks"), 1);
}

// A path on a source that gave no answer at once (a share that dropped):
// the start waits for it no longer than that. The frame shows and the
// program is ready for later starts first; the path then goes to the
// running program, which weighs it as it weighs a handed-over path (and
// says its place does not answer once its bound is over). Nothing is said
// and nothing joins the recent files at the start; the others open.
TEST(Startup, APathWhosePlaceDoesNotAnswerAtOnceIsOpenedOnceTheProgramRuns) {
    RecordingSteps steps;
    steps.silent = {"/share/Shoot"};
    FirstTransport lock;
    RecordingBoxes boxes;
    std::ostringstream err;
    const StartupResult r =
        RunStartup(steps, lock, {"/share/Shoot", "/home/ann/Picks"}, "/home/ann", "/run/lumora/Lumora", boxes, err);
    EXPECT_TRUE(r.run);
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_TRUE(err.str().empty()) << err.str();
    EXPECT_EQ(std::count(steps.log.begin(), steps.log.end(), "open /share/Shoot"), 0);
    EXPECT_EQ(std::count(steps.log.begin(), steps.log.end(), "mru /share/Shoot"), 0);
    EXPECT_EQ(std::count(steps.log.begin(), steps.log.end(), "open /home/ann/Picks"), 1);
    ASSERT_GE(steps.log.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(steps.log.end() - 5, steps.log.end()),
              (std::vector<std::string>{"user", "show", "ready", "send to", "open when running /share/Shoot"}));
}

TEST(Startup, AutomationStartStaysHiddenAndTakesLaterStarts) {
    RecordingSteps steps;
    steps.missing = {"/gone"};
    FirstTransport lock;
    RecordingBoxes boxes;
    std::ostringstream err;
    const StartupResult r = RunStartup(steps, lock, {"--automation", "/gone", "/here"}, "/", "/s", boxes, err);
    EXPECT_TRUE(r.run);
    ASSERT_GE(steps.log.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(steps.log.end() - 3, steps.log.end()),
              (std::vector<std::string>{"mru /here", "no user", "ready"}));
    for (const std::string& step : steps.log) EXPECT_NE(step, "show");
}

// Later starts wait for a start that will end and take its place once its
// lock is free: every road that ends start-up ends it without the ready
// answer, and only the two that stay give it.
TEST(Startup, OnlyAStartThatStaysAnswersReady) {
    struct Row {
        const char* road;
        std::vector<std::string> args;
        std::function<void(RecordingSteps&)> set;
        bool stays;
    };
    const Row rows[] = {
        {"shown", {"/a"}, [](RecordingSteps&) {}, true},
        {"hidden", {"--embedding"}, [](RecordingSteps&) {}, true},
        {"no frame after the splash", {}, [](RecordingSteps& s) { s.frameMade = false; }, false},
        {"a refused command line", {"--print"}, [](RecordingSteps&) {}, false},
        {"the frame fails to load", {}, [](RecordingSteps& s) { s.frameLoads = false; }, false},
        {"the core throws", {}, [](RecordingSteps& s) { s.coreThrows = [] { throw std::runtime_error("x"); }; }, false},
        {"not installed", {}, [](RecordingSteps& s) { s.installation.wren4Driver = 2; }, false},
        {"older cameras", {}, [](RecordingSteps& s) { s.installation.cameraInterface = 3; }, false},
        {"a path fails to open", {"/a"}, [](RecordingSteps& s) { s.opens = false; }, false},
        {"printed", {"--print", "/a"}, [](RecordingSteps&) {}, false},
        {"printed to a printer", {"--print-to", "/a", "Office"}, [](RecordingSteps&) {}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.road);
        RecordingSteps steps;
        row.set(steps);
        FirstTransport lock;
        RecordingBoxes boxes;
        std::ostringstream err;
        const StartupResult r = RunStartup(steps, lock, row.args, "/", "/s", boxes, err);
        EXPECT_EQ(r.run, row.stays);
        EXPECT_EQ(std::count(steps.log.begin(), steps.log.end(), "ready"), row.stays ? 1 : 0);
    }
}

TEST(Startup, PrintingEndsTheProgram) {
    RecordingSteps steps;
    FirstTransport lock;
    RecordingBoxes boxes;
    std::ostringstream err;
    const StartupResult r = RunStartup(steps, lock, {"--print-to", "a.tif", "Office"}, "/p", "/s", boxes, err);
    EXPECT_FALSE(r.run);
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(steps.log.back(), "print /p/a.tif Office");
}

TEST(Startup, CoreThatThrowsIsReported) {
    struct Case {
        const char* what;
        std::function<void()> thrower;
        const char* code;
    } cases[] = {
        {"core error", [] { YLM_THROW("ImagePool::Instance", 1303); }, "error 1303"},
        {"status passed on", [] { YLM_THROW_STATUS(1711); }, "error 1711"},
        {"anything", [] { throw std::runtime_error("bad_alloc"); }, "error bad_alloc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingSteps steps;
        steps.coreThrows = c.thrower;
        FirstTransport lock;
        RecordingBoxes boxes;
        std::ostringstream err;
        const StartupResult r = RunStartup(steps, lock, {}, "/", "/s", boxes, err);
        EXPECT_FALSE(r.run);
        EXPECT_EQ(r.exitStatus, 1);
        EXPECT_EQ(steps.log.back(), "core"); // no check, no frame shown
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.icons[0], MessageBoxService::kStop);
        EXPECT_NE(err.str().find("Lumora is not properly installed."), std::string::npos);
        EXPECT_NE(err.str().find(c.code), std::string::npos) << err.str();
    }
}

TEST(Startup, FailuresEndWithStatusOne) {
    RecordingBoxes boxes;
    std::ostringstream err;
    FirstTransport lock;
    {
        RecordingSteps steps;
        steps.installation.wren3Driver = 1303;
        const StartupResult r = RunStartup(steps, lock, {}, "/", "/s", boxes, err);
        EXPECT_EQ(r.exitStatus, 1);
        EXPECT_FALSE(r.run);
        EXPECT_EQ(steps.log.back(), "check");
        EXPECT_NE(err.str().find("Files needed by Lumora are missing."), std::string::npos);
    }
    {
        RecordingSteps steps;
        steps.installation.cameraInterface = 4;
        err.str("");
        EXPECT_EQ(RunStartup(steps, lock, {}, "/", "/s", boxes, err).exitStatus, 1);
        EXPECT_NE(err.str().find("older camera models"), std::string::npos);
    }
    for (int which = 0; which < 3; ++which) {
        RecordingSteps steps;
        steps.frameMade = which != 0;
        steps.frameLoads = which != 1;
        steps.opens = which != 2;
        const StartupResult r = RunStartup(steps, lock, {"/a"}, "/", "/s", boxes, err);
        EXPECT_FALSE(r.run) << which;
        EXPECT_EQ(r.exitStatus, 1) << which;
    }
    RecordingSteps steps;
    EXPECT_EQ(RunStartup(steps, lock, {"--print"}, "/", "/s", boxes, err).exitStatus, 1);
}

TEST(Startup, SecondInstanceForwardsWithoutSplash) {
    RecordingSteps steps;
    ScriptedTransport t;
    RecordingBoxes boxes;
    std::ostringstream err;
    const StartupResult r = RunStartup(steps, t, {"sub", "/abs/other"}, "/work/b", "/s", boxes, err);
    EXPECT_FALSE(r.run);
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_FALSE(r.firstInstance);
    EXPECT_EQ(steps.log, (std::vector<std::string>{"settings", "name Zyn Lumora"}));
    EXPECT_EQ(t.log[3], "Request OpenFolder /work/b/sub");

    // The first instance went away while this one waited: it starts as
    // the first itself.
    RecordingSteps takeOver;
    ScriptedTransport gone;
    gone.readyAfter = 1000;
    gone.lockFreeAfter = 2;
    const StartupResult first = RunStartup(takeOver, gone, {"sub"}, "/work/b", "/s", boxes, err);
    EXPECT_TRUE(first.run);
    EXPECT_TRUE(first.firstInstance);
    EXPECT_EQ(takeOver.log[2], "splash");
    EXPECT_EQ(takeOver.log[takeOver.log.size() - 5], "open /work/b/sub");

    // A second instance that cannot reach the first ends with 1 and says so.
    RecordingSteps lost;
    ScriptedTransport noName;
    err.str("");
    EXPECT_EQ(RunStartup(lost, noName, {}, "/", "", boxes, err, "The folder /tmp/lumora-5 belongs to another user.")
                  .exitStatus,
              1);
    EXPECT_NE(err.str().find("Lumora cannot start.\nThe folder /tmp/lumora-5 belongs to another user."),
              std::string::npos)
        << err.str();
}

class RecordingShutdown : public ShutdownSteps {
public:
    void StopSound() override { log.push_back("sound"); }
    void StopAutomationServer() override { log.push_back("server"); }
    void DeleteImagePool() override {
        log.push_back("pool");
        if (poolThrows) throw 5;
    }
    void DeleteMemoryPool() override { log.push_back("memory"); }
    void BaseExit() override { log.push_back("exit"); }
    bool poolThrows = false;
    std::vector<std::string> log;
};

TEST(Shutdown, StepsInOrder) {
    RecordingShutdown first;
    RunShutdown(first, true);
    EXPECT_EQ(first.log, (std::vector<std::string>{"sound", "server", "pool", "memory", "exit"}));
    RecordingShutdown second;
    second.poolThrows = true;
    RunShutdown(second, false);
    EXPECT_EQ(second.log, (std::vector<std::string>{"sound", "pool", "exit"}));
}

} // namespace
