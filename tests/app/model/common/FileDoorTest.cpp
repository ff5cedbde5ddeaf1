#include "FileDoor.h"

#include "HeldGate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>

namespace {

// A waiter as the window's: it records that the asker waited in it, and
// what it was woken by.
class CountingWaiter final : public FileDoor::Waiter {
public:
    bool WaitFor(const std::function<bool()>& answered, std::chrono::milliseconds bound) override {
        ++waits;
        asker = std::this_thread::get_id();
        const auto end = std::chrono::steady_clock::now() + bound;
        while (!answered()) {
            if (std::chrono::steady_clock::now() >= end) return false;
            std::this_thread::yield();
        }
        return true;
    }
    void Wake() override { ++wakes; }
    // Never answered before its loop: every ask waits in it.
    bool AnsweredAtOnce(const std::function<bool()>&) override { return false; }
    std::atomic<int> waits{0}, wakes{0};
    std::thread::id asker;
};

class FileDoorTest : public ::testing::Test {
protected:
    void SetUp() override { before_ = FileDoor::Install(&waiter_); }
    void TearDown() override { FileDoor::Install(before_); }
    // Lives past the test: work let go may wake it later.
    inline static CountingWaiter waiter_;
    FileDoor::Waiter* before_ = nullptr;
};

} // namespace

// The work runs on a thread of its own, never the asker's; the asker waits
// for its answer in the installed waiter, which the work wakes; an error
// the work throws reaches the asker.
TEST_F(FileDoorTest, TheWorkRunsOffTheAskersThreadAndAnswersThroughTheWaiter) {
    const int waits = waiter_.waits, wakes = waiter_.wakes;
    const std::thread::id asker = std::this_thread::get_id();
    const std::optional<std::thread::id> worker = FileDoor::Ask([] { return std::this_thread::get_id(); });
    ASSERT_TRUE(worker);
    EXPECT_NE(*worker, asker);
    EXPECT_EQ(waiter_.asker, asker);
    EXPECT_EQ(waiter_.waits, waits + 1);
    EXPECT_EQ(waiter_.wakes, wakes + 1);
    EXPECT_THROW(FileDoor::Ask([]() -> int { throw std::runtime_error("the place refused"); }), std::runtime_error);
}

// A place that holds: the asker is given nothing once the bound is over,
// and goes on; the work, let go, ends by itself once the place answers,
// with nothing of the asker's in its hands.
TEST_F(FileDoorTest, AHeldPlaceGivesNothingWithinTheBoundAndItsWorkEndsLater) {
    auto gate = std::make_shared<lumora::test::HeldGate>();
    auto ended = std::make_shared<std::atomic<bool>>(false);
    const std::optional<int> answer = FileDoor::Ask(
        [gate, ended] {
            gate->Hold();
            *ended = true;
            return 1;
        },
        std::chrono::milliseconds(20));
    EXPECT_FALSE(answer);
    while (!gate->Entered()) std::this_thread::yield();
    EXPECT_FALSE(*ended);
    gate->Release();
    while (!*ended) std::this_thread::yield();
}

// Without a window's waiter the asking thread itself waits, within the
// same bound.
TEST(FileDoor, WithoutAWindowTheAskerWaitsWithinTheBound) {
    EXPECT_EQ(FileDoor::Ask([] { return 7; }), std::optional<int>(7));
    auto gate = std::make_shared<lumora::test::HeldGate>();
    EXPECT_FALSE(FileDoor::Ask(
        [gate] {
            gate->Hold();
            return 0;
        },
        std::chrono::milliseconds(20)));
    gate->Release();
}
