/*
 * Drives a worker thread through its message queue and checks order, ownership, exit codes and
 * refusals. Tests start a worker, post small messages that log, throw, count their deletion or
 * block, and then mostly end it with Stop. A message the queue accepts is deleted on the queue's
 * side, so those come from new, while messages expected to be refused live on the stack. Logs are
 * held by reference and must outlive the worker that writes to them.
 */
#include "Message.h"
#include "NbErrorCodes.h"
#include "TerminationMessage.h"
#include "Thread.h"
#include "ThreadEvent.h"
#include "YlmErrp.h"
#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

using namespace NimbalCore;

namespace {

// Records its number on the worker, in the order the worker runs it.
struct Log {
    // Guards both vectors while messages run. The tests read them without it, which works because
    // they first wait for the worker to end.
    std::mutex mutex;
    std::vector<int> order;
    std::vector<uint32_t> threads;
};

class Record : public Message {
public:
    // An answer of 0 lets the worker go on, while another value ends it and becomes its exit code.
    Record(Log& log, int n, int answer = 0) : log_(log), n_(n), answer_(answer) {}
    int Execute() override {
        std::lock_guard lock(log_.mutex);
        log_.order.push_back(n_);
        log_.threads.push_back(Thread::CurrentThreadId());
        return answer_;
    }

private:
    Log& log_;
    int n_;
    int answer_;
};

class Throws : public Message {
public:
    explicit Throws(bool withCode) : withCode_(withCode) {}
    int Execute() override {
        // Two ways to fail: an error that carries a code, here 77, and a standard exception that
        // has none.
        if (withCode_) YLM_THROW("ThreadTest::Throws", 77);
        throw std::runtime_error("boom");
    }

private:
    bool withCode_;
};

// Atomic because messages may be deleted on the worker while the test polls the count. It outlives
// a test, so the test that uses it sets it to 0 first.
std::atomic<int> g_deletedMessages{0};
class Counted : public Message {
public:
    ~Counted() override { ++g_deletedMessages; }
    int Execute() override { return 0; }
};

// Waits for the worker to take everything posted so far.
// The events are shared: the worker may still be inside Wait when the test
// that opened the gate returns.
struct GateEvents {
    ThreadEvent reached, open;
};
class Gate : public Message {
public:
    explicit Gate(std::shared_ptr<GateEvents> events) : events_(std::move(events)) {}
    int Execute() override {
        // Set before blocking, so a test that has seen it knows the worker is inside this message
        // and will take nothing else from the queue until the gate opens.
        events_->reached.Set();
        // There is no timeout, so a test that posts a gate must set open or the worker never ends.
        events_->open.Wait(ThreadEvent::kInfinite);
        return 0;
    }

private:
    std::shared_ptr<GateEvents> events_;
};

// Ends the worker through its own queue, so messages posted earlier run first. An ASSERT that
// fails here leaves this helper, not the test that called it.
void Stop(const YlmRefPtr<Thread>& thread) {
    ASSERT_EQ((new TerminationMessage(thread.Get()))->Post(thread), 0);
    const uint32_t waited = thread->WaitForExit(5000);
    // The worker may already have ended and been forgotten when the wait begins, in which case
    // there is nothing to wait for and the error code is just as good.
    EXPECT_TRUE(waited == Thread::kWaitObject0 || waited == NbErrThreadFailed) << waited;
    // The end of the wait and the clearing of the id need not coincide, so the id is polled before
    // callers check the final state.
    EXPECT_TRUE(lumora::test::WaitUntil([&] { return thread->GetThreadId() == 0; }));
}

} // namespace

TEST(ThreadTest, RunsMessagesInOrderAndEndsWithZero) {
    YlmRefPtr<Thread> thread(new Thread("render helper"));
    Log log;
    ASSERT_EQ(thread->Start(), 0);
    const uint32_t worker = thread->GetThreadId();
    EXPECT_NE(worker, 0u);
    EXPECT_NE(worker, Thread::CurrentThreadId());
    // The second Start must fail without disturbing the running worker, whose id stays the same.
    EXPECT_EQ(thread->Start(), NbErrThreadFailed); // one worker at a time
    EXPECT_EQ(thread->GetThreadId(), worker);
    for (int i = 0; i < 50; ++i) ASSERT_EQ((new Record(log, i))->Post(thread), 0);
    Stop(thread);
    EXPECT_EQ(thread->GetExitCode(), 0);
    EXPECT_EQ(thread->GetThreadId(), 0u);
    std::vector<int> expected(50);
    for (int i = 0; i < 50; ++i) expected[i] = i;
    EXPECT_EQ(log.order, expected);
    for (uint32_t id : log.threads) EXPECT_EQ(id, worker);
    // An ended worker can't be waited for again: the answer is the error code, not a timeout.
    EXPECT_EQ(thread->WaitForExit(100), static_cast<uint32_t>(NbErrThreadFailed));
}

TEST(ThreadTest, TwoPostersEachMessageOnceInQueueOrder) {
    YlmRefPtr<Thread> thread(new Thread("two posters"));
    ASSERT_EQ(thread->Start(), 0);
    Log log;
    std::mutex postMutex;
    std::vector<int> posted; // the order the queue took them
    auto poster = [&](int base) {
        for (int i = 0; i < 200; ++i) {
            // The lock covers both the Post and the note of it. Without it the other poster could
            // slip in between, and posted would no longer show the queue's order.
            std::lock_guard lock(postMutex);
            Message* m = new Record(log, base + i);
            ASSERT_EQ(thread->Post(m), 0);
            posted.push_back(base + i);
        }
    };
    std::thread a(poster, 0), b(poster, 1000);
    a.join();
    b.join();
    Stop(thread);
    EXPECT_EQ(log.order, posted);
    EXPECT_EQ(log.order.size(), 400u);
}

TEST(ThreadTest, PostToAnEndedOrUnstartedWorkerAnswersAtOnce) {
    YlmRefPtr<Thread> thread(new Thread("idle"));
    Log log;
    // On the stack on purpose: a refused message still belongs to the caller, and a queue that
    // deleted it would free memory that never came from new.
    Record never(log, 1);
    EXPECT_EQ(thread->Post(&never), NbErrThreadFailed); // never started: stays ours
    EXPECT_EQ(thread->Post(nullptr), NbErrThreadFailed);
    EXPECT_EQ(thread->WaitForExit(10), static_cast<uint32_t>(NbErrThreadFailed));
    ASSERT_EQ(thread->Start(), 0);
    Stop(thread);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(thread->Post(&never), NbErrThreadFailed); // ended: stays ours, no waiting
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_TRUE(log.order.empty());
    // A message aimed at another worker is refused too.
    ASSERT_EQ(thread->Start(), 0);
    Record elsewhere(log, 2);
    // An id that differs from the worker's own makes the running worker refuse the message, and
    // the caller keeps it.
    elsewhere.targetThreadId = thread->GetThreadId() + 1;
    EXPECT_EQ(thread->Post(&elsewhere), NbErrThreadFailed);
    Stop(thread);
}

TEST(ThreadTest, ANonZeroAnswerOrAThrowEndsTheWorker) {
    Log log;
    {
        YlmRefPtr<Thread> thread(new Thread("answer"));
        ASSERT_EQ(thread->Start(), 0);
        ASSERT_EQ((new Record(log, 1, 5))->Post(thread), 0);
        thread->WaitForExit(5000);
        EXPECT_TRUE(lumora::test::WaitUntil([&] { return thread->GetThreadId() == 0; }));
        // The message's answer of 5 is passed on as the exit code, with no termination message
        // posted.
        EXPECT_EQ(thread->GetExitCode(), 5);
    }
    for (bool withCode : {true, false}) {
        YlmRefPtr<Thread> thread(new Thread("throws"));
        ASSERT_EQ(thread->Start(), 0);
        ASSERT_EQ((new Throws(withCode))->Post(thread), 0);
        thread->WaitForExit(5000);
        EXPECT_TRUE(lumora::test::WaitUntil([&] { return thread->GetThreadId() == 0; }));
        // A thrown code survives as the exit code, while an exception without one is reported as
        // the general thread failure.
        EXPECT_EQ(thread->GetExitCode(), withCode ? 77 : NbErrThreadFailed);
    }
}

TEST(ThreadTest, MessagesLeftAfterTheEndAreDeleted) {
    g_deletedMessages = 0;
    auto gate = std::make_shared<GateEvents>();
    {
        YlmRefPtr<Thread> thread(new Thread("leftovers"));
        ASSERT_EQ(thread->Start(), 0);
        // The gate keeps the worker busy until the termination message and the three counted ones
        // are queued. Otherwise the worker could end first and refuse them.
        ASSERT_EQ((new Gate(gate))->Post(thread), 0);
        ASSERT_EQ(gate->reached.Wait(5000), ThreadEvent::kWaitObject0);
        ASSERT_EQ((new TerminationMessage(thread.Get()))->Post(thread), 0);
        for (int i = 0; i < 3; ++i) ASSERT_EQ((new Counted)->Post(thread), 0);
        gate->open.Set();
        thread->WaitForExit(5000);
    }
    // Polled because the leftovers may be deleted slightly after the wait for the worker returns.
    // The exact check below also catches a double deletion.
    lumora::test::WaitUntil([] { return g_deletedMessages >= 3; });
    EXPECT_EQ(g_deletedMessages, 3);
}

TEST(ThreadTest, WaitForExitTimesOutWhileTheWorkerRuns) {
    YlmRefPtr<Thread> thread(new Thread("busy"));
    ASSERT_EQ(thread->Start(), 0);
    EXPECT_EQ(thread->WaitForExit(20), Thread::kWaitTimeout);
    Stop(thread);
}

TEST(ThreadTest, CloseForgetsTheWorkerWhichRunsOn) {
    YlmRefPtr<Thread> thread(new Thread("closed"));
    ASSERT_EQ(thread->Start(), 0);
    Log log;
    auto gate = std::make_shared<GateEvents>();
    ASSERT_EQ((new Gate(gate))->Post(thread), 0);
    ASSERT_EQ(gate->reached.Wait(5000), ThreadEvent::kWaitObject0);
    ASSERT_EQ((new TerminationMessage(thread.Get()))->Post(thread), 0);
    // The gate still blocks the worker here, so Close is tried on one that is certainly running.
    // From now on the object acts as if it had no worker.
    thread->Close();
    EXPECT_EQ(thread->GetThreadId(), 0u);
    EXPECT_EQ(thread->WaitForExit(10), static_cast<uint32_t>(NbErrThreadFailed));
    Record late(log, 1);
    EXPECT_EQ(thread->Post(&late), NbErrThreadFailed);
    gate->open.Set(); // the worker finishes what it was given and ends
}

TEST(ThreadTest, PriorityLevels) {
    YlmRefPtr<Thread> thread(new Thread("priority"));
    EXPECT_EQ(thread->SetPriority(1), 6); // no worker
    ASSERT_EQ(thread->Start(), 0);
    EXPECT_EQ(thread->SetPriority(0), 0);
    const int raised = thread->SetPriority(2);
    // The system may refuse a raised priority, which gives 5 and leaves the level at 0. Either
    // outcome passes, but the stored level must agree with it.
    EXPECT_TRUE(raised == 0 || raised == 5) << raised;
    EXPECT_EQ(thread->GetPriority(), raised == 0 ? 2 : 0);
    // An unknown level is accepted and runs as normal, yet GetPriority still returns the number
    // that was given.
    EXPECT_EQ(thread->SetPriority(99), 0); // back to normal
    EXPECT_EQ(thread->GetPriority(), 99);
    Stop(thread);
}

TEST(ThreadTest, ProcessorCountCanBeForced) {
    const char* saved = std::getenv("LUMORA_CPU_COUNT");
    // Copied at once, because setenv may invalidate the pointer that getenv returned.
    const std::string keep = saved ? saved : "";
    setenv("LUMORA_CPU_COUNT", "1", 1);
    EXPECT_EQ(GetProcessorCount(), 1u);
    setenv("LUMORA_CPU_COUNT", "2", 1);
    EXPECT_EQ(GetProcessorCount(), 2u);
    setenv("LUMORA_CPU_COUNT", "zero", 1);
    // Text that is not a number forces nothing, so the result depends on the machine and can just
    // be bounded from below.
    EXPECT_GE(GetProcessorCount(), 1u);
    if (saved)
        setenv("LUMORA_CPU_COUNT", keep.c_str(), 1);
    else
        unsetenv("LUMORA_CPU_COUNT");
}

TEST(ThreadEventTest, AutoResets) {
    ThreadEvent e;
    EXPECT_EQ(e.Wait(10), ThreadEvent::kWaitTimeout);
    e.Set();
    EXPECT_EQ(e.Wait(10), ThreadEvent::kWaitObject0);
    // The successful wait above used up the signal, so this one times out.
    EXPECT_EQ(e.Wait(10), ThreadEvent::kWaitTimeout);
    std::thread setter([&] { e.Set(); });
    // Works in either order: a Set that comes before the Wait is remembered until a wait takes it.
    EXPECT_EQ(e.Wait(ThreadEvent::kInfinite), ThreadEvent::kWaitObject0);
    setter.join();
}
