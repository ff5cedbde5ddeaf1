// Files whose reads would wait for good. Named pipes where the program
// expects pictures: one given on the command line and one handed over to the
// running program are each said to be no picture while the program keeps
// answering, and a pipe among a folder's pictures is left out of its sheet
// while every picture around it shows (opened the ordinary way, a pipe
// nobody writes to holds the opener for good). A sheet whose folder watcher
// is held in the read of a source that stopped answering still closes, the
// program goes on answering, and it ends on Exit; a slide dragged onto such a
// sheet from a sheet beside it arrives while the window goes on answering.
//
// Screenshots (tests/output/program/<test>/), besides the ones named below:
//   dropped-onto-held-sheet.png  the slide dropped onto the held sheet (left)
//                                from the one beside it, the read still held
//   held-read-answered.png       both sheets once the read returned: the
//                                held sheet with a, the dropped m and z
#include "JourneyStepsDrag.h"

#include <sys/stat.h>

namespace {

// A pipe that stays unanswered for the whole journey.
fs::path MakePipe(const fs::path& path) {
    EXPECT_EQ(mkfifo(path.c_str(), 0600), 0) << path;
    return path;
}

// Frees whatever the program may still wait on at the pipe, so that a
// failed journey ends instead of hanging.
void Answer(const fs::path& pipe) {
    const int end = open(pipe.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (end >= 0) close(end);
}

class BlockingFilesJourney : public ProgramTest {};

TEST_F(BlockingFilesJourney, APipeOnTheCommandLineOrHandedOverIsSaidToBeNoPicture) {
    fs::create_directories(root_ / "P");
    const fs::path pipe = MakePipe(root_ / "P" / "pipe.jpg");
    Process p = Start({pipe.string()});
    const std::string box = FindWindow("^Zyn Lumora$", 30);
    Shoot(out_ / "pipe-on-the-command-line.png", 300ms);
    if (box.empty()) Answer(pipe);
    ASSERT_FALSE(box.empty()) << "no word on the pipe: " << ReadFile(p.stderrFile);
    // The start's one document could not be opened: it ends, as on any file
    // that is no picture.
    std::system((BinDir() / "wmdelete").string().append(" " + box).c_str());
    const int ended = WaitExit(p, 30s);
    if (ended == -1) Answer(pipe);
    EXPECT_EQ(ended, 1) << ReadFile(p.stderrFile);

    // Handed over to a running program: the program says the same and keeps
    // answering. (When the later start has its answer, and what follows the
    // message, is the hand-over's business: neither is waited for here.)
    Process first;
    ASSERT_FALSE(StartOnSampleFolder(first).empty());
    Start({pipe.string()}, {}, {{"DISPLAY", display_}});
    const std::string message = "message Zyn Lumora | Unable to open \"pipe.jpg\"";
    const bool shown = WaitUntil([&] { return ReadFile(CurrentTexts()).find(message) != std::string::npos; }, 30s);
    Shoot(out_ / "pipe-handed-over.png", 300ms);
    if (!shown) Answer(pipe);
    ASSERT_TRUE(shown) << ReadFile(first.stderrFile);
    EXPECT_EQ(WaitExit(first, 0ms), -1) << "the program ended: " << ReadFile(first.stderrFile);
    EXPECT_TRUE(std::filesystem::is_fifo(pipe));
    ExpectResponsive(first);
}

TEST_F(BlockingFilesJourney, APipeAmongAFoldersPicturesIsLeftOutOfTheSheet) {
    const fs::path shoot = root_ / "Shoot";
    fs::create_directories(shoot);
    // a, b (the pipe), c, d, e, f: the pictures after the pipe show too.
    const char* pictures[] = {"a.JPG", "c.JPG", "d.JPG", "e.JPG", "f.JPG"};
    for (int i = 0; i < 5; ++i)
        fs::copy_file(sample_ / ("PICTURE0" + std::to_string(i % 3 + 1) + ".JPG"), shoot / pictures[i]);
    const fs::path pipe = MakePipe(shoot / "b.JPG");
    Process p = Start({shoot.string()});
    const std::string frame = FindWindow("^Zyn Lumora - Shoot$", 30);
    ASSERT_FALSE(frame.empty()) << ReadFile(p.stderrFile);
    const bool counted = WaitForSheetCount(5);
    Shoot(out_ / "sheet-with-a-pipe.png", 300ms);
    if (!counted) Answer(pipe);
    ASSERT_TRUE(counted);
    ASSERT_TRUE(WaitUntil([&] { return StatusPane(2).rfind("5 images", 0) == 0; }, 5s)) << StatusPane(2);

    // The sheet closes at once and the program ends on Exit.
    ASSERT_TRUE(CloseFromFileMenu(frame));
    EXPECT_TRUE(WaitUntil([&] { return WindowName(frame).find("Shoot") == std::string::npos; }, 15s))
        << WindowName(frame);
    std::system((BinDir() / "wmdelete").string().append(" " + frame).c_str());
    const int status = WaitExit(p, 30s);
    if (status == -1) Answer(pipe);
    EXPECT_EQ(status, 0) << ReadFile(p.stderrFile);
    EXPECT_TRUE(std::filesystem::is_fifo(pipe));
    ExpectResponsive(p);
}

TEST_F(BlockingFilesJourney, ASheetHeldInAStalledReadClosesAndTheProgramEndsOnExit) {
    const fs::path held = root_ / "Held";
    fs::create_directories(held);
    // Walked by name: a, b, then the stalled picture.
    fs::copy_file(sample_ / "PICTURE01.JPG", held / "a.JPG");
    fs::copy_file(sample_ / "PICTURE02.JPG", held / "b.JPG");
    fs::copy_file(sample_ / "PICTURE03.JPG", held / "z.JPG");
    const fs::path gate = MakePipe(root_ / "gate");
    Process p = Start({held.string()}, {},
                      {{"LUMORA_STALLED_FILE", (held / "z.JPG").string()}, {"LUMORA_STALLED_GATE", gate.string()}});
    const std::string frame = FindWindow("^Zyn Lumora - Held$", 30);
    ASSERT_FALSE(frame.empty()) << ReadFile(p.stderrFile);
    // A picture is a slide once the next one opens: one slide, and the
    // watcher is at the stalled picture.
    ASSERT_TRUE(WaitForSheetCount(1)) << ReadFile(p.stderrFile);
    Shoot(out_ / "sheet-held-in-a-read.png", 300ms);

    // The close is not held by the watcher for good, nor is the program.
    ASSERT_TRUE(CloseFromFileMenu(frame));
    const bool closed = WaitUntil([&] { return WindowName(frame).find("Held") == std::string::npos; }, 60s);
    Shoot(out_ / "sheet-closed.png", 300ms);
    EXPECT_TRUE(closed) << WindowName(frame);
    Process later = Start({sample_.string()});
    EXPECT_EQ(WaitExit(later, kHandOver), 0) << ReadFile(later.stderrFile);
    EXPECT_TRUE(WaitForName(frame, "Zyn Lumora - Sample Folder")) << WindowName(frame);

    // Exit ends the process while the read is still held.
    std::system((BinDir() / "wmdelete").string().append(" " + frame).c_str());
    const int status = WaitExit(p, 60s);
    Answer(gate);
    EXPECT_EQ(status, 0) << ReadFile(p.stderrFile);
}

// Sheets side by side under the window manager, for drags by the pointer.
class BlockingFilesDragJourney : public journey::SheetsJourney {
protected:
    // Waits until the program is held inside the open of the stalled
    // picture (it is there once it waits at the gate) and keeps it held in
    // the read behind that open: the writing end it holds, -1 when the
    // program never came.
    static int HeldAtGate(const fs::path& gate) {
        int end = -1;
        WaitUntil([&] { return (end = open(gate.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) >= 0; }, 60s);
        return end;
    }
    // Lets the held read return, and every later open of the picture pass.
    static void OpenGate(const fs::path& gate, int end) {
        fs::remove(gate);
        if (end >= 0) close(end);
    }
};

// The slide arrives at once, moved, while the window goes on answering;
// once the read returns the held sheet shows it with the picture it read.
TEST_F(BlockingFilesDragJourney, ASlideDropsOntoASheetHeldInARead) {
    const fs::path held = root_ / "Held", other = root_ / "Other";
    fs::create_directories(held);
    fs::create_directories(other);
    fs::copy_file(sample_ / "PICTURE01.JPG", held / "a.JPG");
    fs::copy_file(sample_ / "PICTURE02.JPG", other / "m.JPG");
    const fs::path gate = MakePipe(root_ / "gate");
    const std::string frame =
        StartOn(held, {{"LUMORA_STALLED_FILE", (held / "z.JPG").string()}, {"LUMORA_STALLED_GATE", gate.string()}});
    ASSERT_FALSE(frame.empty());
    ASSERT_TRUE(WaitForSlides(1)) << ReadFile(texts_);
    ASSERT_TRUE(HandOver(other));
    ASSERT_TRUE(WaitForName(frame, "Zyn Lumora - Other", 60)) << WindowName(frame);
    ASSERT_TRUE(WaitUntil([&] { return TabCount() == 2; }, 30s)) << ReadFile(texts_);
    ASSERT_TRUE(SplitBesideEachOther(frame)) << "the sheets are not side by side: " << ReadFile(texts_);
    const PagePlace onto = *Page(0), from = *Page(1);

    // A picture arrives whole in the held folder, and the watcher's rescan
    // stays inside its open.
    fs::copy_file(sample_ / "PICTURE03.JPG", root_ / "z.JPG");
    fs::rename(root_ / "z.JPG", held / "z.JPG");
    const int end = HeldAtGate(gate);
    if (end < 0) Answer(gate);
    ASSERT_GE(end, 0) << "the rescan never opened z.JPG";

    // m dragged from Other onto Held (no key held: moved).
    const auto [mx, my] = SlideIn(from.window, 0);
    Click(mx, my);
    bool dropped = WaitForSelected(1);
    if (dropped) {
        const bool started = StartDrag(mx, my);
        if (!started) DesktopPointer::Release(mx + 48, my + 32);
        EXPECT_TRUE(started) << "the drag of the selection offered nothing";
        DropAt(onto.window.x + onto.window.width / 2, onto.window.y + onto.window.height * 2 / 3);
        dropped = started && WaitUntil([&] { return fs::exists(held / "m.JPG") && !fs::exists(other / "m.JPG"); }, 30s);
    }
    // The window answers while the read is held: the window manager's ping,
    // and a click that selects a slide of the held sheet.
    const std::string pings = Capture((BinDir() / "wmping").string() + " " + frame + " 1 2>/dev/null");
    const auto [ax, ay] = SlideIn(onto.window, 0);
    Click(ax, ay);
    const bool answered = WaitForSelected(1) && pings.find("answered 0") == std::string::npos;
    Shoot(out_ / "dropped-onto-held-sheet.png", 300ms);
    OpenGate(gate, end);
    EXPECT_TRUE(dropped) << "m.JPG was not moved while the read was held: " << ReadFile(texts_);
    EXPECT_TRUE(answered) << pings << ReadFile(texts_);

    // Once the read returns, the held sheet shows its picture, the dropped
    // one and the one it was reading.
    Click(ax, ay);
    EXPECT_TRUE(WaitForSlides(3)) << ReadFile(texts_);
    Shoot(out_ / "held-read-answered.png", 300ms);
    EXPECT_TRUE(fs::exists(held / "m.JPG"));
    EXPECT_FALSE(fs::exists(other / "m.JPG"));

    std::system((BinDir() / "wmdelete").string().append(" " + frame).c_str());
    EXPECT_EQ(WaitExit(proc_, 60s), 0) << ReadFile(proc_.stderrFile);
    ExpectResponsive(proc_);
}

} // namespace
