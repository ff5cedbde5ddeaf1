// What a journey that gave up waiting tells of the program it waited on:
// where each of its threads stands. Most often it gives up because a share
// holds the program, and then a debugger tells nothing (it must stop every
// thread before it reads any, and one held inside the share's request may
// not stop); the program's threads tell their own stacks instead.
#include "HeldSource.h"
#include "ProgramFixture.h"

namespace {

class ThreadStacksJourney : public ProgramTest {
protected:
    // Whether a thread of the program waits inside a request to the share.
    static bool HeldInTheShare(pid_t pid) {
        std::error_code ec;
        for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec))
            if (ReadFile(task.path() / "wchan") == "request_wait_answer") return true;
        return false;
    }
};

} // namespace

TEST_F(ThreadStacksJourney, AProgramHeldByAShareStillTellsWhereItsThreadsStand) {
    const fs::path backing = root_ / "ShareBacking", share = root_ / "Share";
    fs::create_directories(backing);
    for (const char* picture : {"PICTURE01.JPG", "PICTURE02.JPG"}) fs::copy_file(sample_ / picture, backing / picture);
    HeldSource source;
    if (const std::string why = source.Mount(backing, share, out_ / "heldsource.txt"); !why.empty())
        GTEST_SKIP() << "NO HELD SOURCE ON THIS MACHINE, the journey did not run: " << why;

    Process program = Start({share.string()});
    const std::string frame = FindWindow("^Zyn Lumora - Share$", 30);
    ASSERT_FALSE(frame.empty()) << ReadFile(program.stderrFile);
    ASSERT_TRUE(WaitForSheetCount(2));
    WaitStill();

    // Held, a double-click's preview reads its picture on a worker, which
    // stays inside the share's request.
    ASSERT_TRUE(source.Hold());
    const auto [x, y] = SlidePoint(frame, 0);
    DesktopPointer::Clicks(x, y, 2);
    ASSERT_TRUE(WaitUntil([&] { return HeldInTheShare(program.pid); }, 30s,
                          [] { return std::string("no thread of the program waits on the share"); }));

    const std::string report = ThreadsOf(program);
    // The window's thread tells, its frames named by the program's files.
    EXPECT_NE(report.find("end of stack of thread " + std::to_string(program.pid) + "\n"), std::string::npos) << report;
    EXPECT_NE(report.find("  main "), std::string::npos) << report;
    // Told apart from what the program says on its error output.
    EXPECT_EQ(ReadFile(program.stderrFile).find("stack of thread"), std::string::npos) << "told on the error output";
    Shoot(out_ / "held-preview.png", 300ms);

    // The picture's place did not answer within the bound, and the
    // program says so; answered, the box closes and the program goes on.
    ASSERT_TRUE(source.Answer());
    const std::string box = FindWindow("^Zyn Lumora$", 60);
    ASSERT_FALSE(box.empty()) << ReadFile(program.stderrFile);
    KeysTo(box, "key Return");
    EXPECT_TRUE(WaitUntil([&] { return FirstVisible("^Zyn Lumora$").empty(); }, 30s));
    EXPECT_EQ(WaitExit(program, 0ms), -1) << ReadFile(program.stderrFile);
}
