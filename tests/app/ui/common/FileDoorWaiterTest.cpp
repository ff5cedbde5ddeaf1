// The window's waiter of the file door. While the window's thread waits for
// one command's file work, its loop runs what the user does meanwhile; a
// command begun there that has file work of its own waits for it as the
// first does, with the window answering (its timers tick), and not on the
// window's thread: each command ends once its own work and every one
// begun inside it have answered.
#include "FileDoor.h"
#include "HeldGate.h"
#include "MessagePump.h"
#include "TestTimeScale.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/timer.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using lumora::test::HeldGate;

// Waits on the test's own thread until the condition holds, or the scaled
// time is over; whether it held.
template <class Condition> bool Within(std::chrono::milliseconds limit, const Condition& condition) {
    const auto end = std::chrono::steady_clock::now() + limit * TestTimeScale();
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

class FileDoorWaiter : public ::testing::Test {
protected:
    void SetUp() override {
        before_ = &FileDoor::Current();
        InstallFileDoorWaiter();
    }
    void TearDown() override { FileDoor::Install(before_); }

private:
    FileDoor::Waiter* before_ = nullptr;
};

TEST_F(FileDoorWaiter, AWaitBegunInsideAnotherKeepsTheWindowAnswering) {
    // The window's loop, as the program runs every command inside one.
    wxGUIEventLoop loop;
    const wxEventLoopActivator active(&loop);
    std::atomic<int> ticks{0};
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&ticks](wxTimerEvent&) { ++ticks; });
    timer.Start(10);

    for (const bool bounded : {false, true}) {
        SCOPED_TRACE(bounded ? "the second command asks with a bound" : "the second command's work runs unbounded");
        HeldGate first, second;
        std::atomic<bool> answering{false};
        // The places both works read stop answering until the window has
        // been seen to tick while the second waits.
        std::thread share([&] {
            if (Within(10s, [&] { return second.Entered(); })) {
                const int at = ticks;
                answering = Within(5s, [&] { return ticks >= at + 5; });
            }
            second.Release();
            first.Release();
        });
        std::vector<std::string> ended;
        wxTheApp->CallAfter([&] {
            const auto work = [&second] {
                second.Hold();
                return true;
            };
            const bool answered = bounded ? FileDoor::Ask(work, 30s).value_or(false) : FileDoor::Run(work, {});
            ended.push_back(answered ? "second" : "second, unanswered");
        });
        FileDoor::Run(
            [&first] {
                first.Hold();
                return true;
            },
            {});
        ended.push_back("first");
        share.join();
        EXPECT_TRUE(answering) << "the window's thread waited for the second command's work";
        EXPECT_EQ(ended, (std::vector<std::string>{"second", "first"}));
        EXPECT_FALSE(PumpingMessages());
    }
    timer.Stop();
}

} // namespace
