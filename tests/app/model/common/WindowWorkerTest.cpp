// The window's reader thread: a job held on a file that does not answer
// keeps only the last ask of each kind waiting behind it, answers come
// through the poster, and a stop lets a held job go with no answer after.
#include "WindowWorker.h"

#include "ColorEngine.h"
#include "HeldGate.h"
#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using Gate = lumora::test::HeldGate;

// The window's queue: tasks posted from any thread, run by the test.
struct Queue {
    std::mutex lock;
    std::vector<std::function<void()>> tasks;
    WindowWorker::Post Poster() {
        return [this](std::function<void()> task) {
            std::lock_guard<std::mutex> guard(lock);
            tasks.push_back(std::move(task));
        };
    }
    size_t Size() {
        std::lock_guard<std::mutex> guard(lock);
        return tasks.size();
    }
    void RunAll() {
        std::vector<std::function<void()>> now;
        {
            std::lock_guard<std::mutex> guard(lock);
            now.swap(tasks);
        }
        for (auto& task : now) task();
    }
};

TEST(WindowWorker, BehindAHeldJobOnlyTheLastAskOfEachKindWaitsAndAnswersComeThroughTheQueue) {
    Queue queue;
    auto gate = std::make_shared<Gate>();
    std::vector<std::string> shown;
    std::atomic<int> ran{0};
    WindowWorker worker(queue.Poster());
    const auto job = [&](std::string name, std::shared_ptr<Gate> held = nullptr) -> WindowWorker::Job {
        return [&, name, held] {
            if (held) held->Hold();
            ++ran;
            return std::function<void()>([&shown, name] { shown.push_back(name); });
        };
    };
    worker.Ask(0, job("first", gate));
    ASSERT_TRUE(lumora::test::WaitUntil([&] { return gate->Entered(); }));
    // A pointer moving over a held picture asks at every step.
    worker.Ask(0, job("second"));
    worker.Ask(0, job("third"));
    worker.Ask(1, job("other kind"));
    EXPECT_EQ(worker.Pending(), 3u);
    EXPECT_EQ(queue.Size(), 0u);

    gate->Release();
    ASSERT_TRUE(lumora::test::WaitUntil([&] { return queue.Size() == 3; }));
    EXPECT_TRUE(shown.empty()) << "an answer ran off the window's queue";
    queue.RunAll();
    EXPECT_EQ(shown, (std::vector<std::string>{"first", "third", "other kind"}));
    EXPECT_EQ(ran.load(), 3);
    EXPECT_TRUE(worker.Stop(std::chrono::seconds(10)));
}

TEST(WindowWorker, AStopLetsAHeldJobGoAndNoAnswerRunsAfterIt) {
    Queue queue;
    auto gate = std::make_shared<Gate>();
    auto answered = std::make_shared<std::atomic<bool>>(false);
    // Let go by the worker with the job, once the held job ends.
    struct Token {};
    auto token = std::make_shared<Token>();
    const std::weak_ptr<Token> held = token;
    {
        WindowWorker worker(queue.Poster());
        worker.Ask(0, [gate, answered, token] {
            gate->Hold();
            return std::function<void()>([answered] { *answered = true; });
        });
        token.reset();
        ASSERT_TRUE(lumora::test::WaitUntil([&] { return gate->Entered(); }));
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(worker.Stop(std::chrono::milliseconds(50))) << "a held job counted as ended";
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        worker.Ask(0, [answered] { return std::function<void()>([answered] { *answered = true; }); });
        EXPECT_EQ(worker.Pending(), 1u) << "an ask after the stop was taken";
    }
    EXPECT_FALSE(held.expired()) << "the let-go worker still holds what its job uses";
    gate->Release();
    EXPECT_TRUE(lumora::test::WaitUntil([&] { return held.expired(); }));
    queue.RunAll();
    EXPECT_FALSE(answered->load()) << "an answer ran after the stop";
}

// A rendering worker let go while a file holds it may end after the
// program tore the colour engine down on its way out (or after a new one was
// made): its end must reach neither.
TEST(WindowWorker, ARenderingWorkerLetGoEndsWithoutTouchingAColourEngineThatWent) {
    Queue queue;
    auto gate = std::make_shared<Gate>();
    auto ended = std::make_shared<std::atomic<bool>>(false);
    WindowWorker::ThreadSteps steps = WindowWorker::Rendering();
    steps.end = [end = steps.end, ended] {
        end();
        *ended = true;
    };
    {
        WindowWorker worker(queue.Poster(), steps);
        worker.Ask(0, [gate] {
            gate->Hold();
            return std::function<void()>();
        });
        ASSERT_TRUE(lumora::test::WaitUntil([&] { return gate->Entered(); }));
        EXPECT_FALSE(worker.Stop(std::chrono::milliseconds(50)));
    }
    NimbalCore::ColorEngine::DeleteInstance();
    ASSERT_NE(NimbalCore::ColorEngine::Instance(0, 1), nullptr);
    gate->Release();
    EXPECT_TRUE(lumora::test::WaitUntil([&] { return ended->load(); }));
    NimbalCore::ColorEngine::DeleteInstance();
}

} // namespace
