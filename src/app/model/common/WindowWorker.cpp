#include "WindowWorker.h"

#include "ColorEngine.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

struct WindowWorker::State {
    State(Post p, ThreadSteps s) : post(std::move(p)), steps(std::move(s)) {}

    const Post post;
    const ThreadSteps steps;
    mutable std::mutex lock;
    std::condition_variable changed;
    // In the order they were asked; a kind at most once.
    std::vector<std::pair<int, Job>> asks;
    bool busy = false;
    bool stop = false;
    bool running = false;
};

namespace {

// Below the window's thread, which must stay free to answer the input that
// asks; as a sheet's thumbnail workers.
constexpr int kWorkerNiceness = 10;

} // namespace

WindowWorker::ThreadSteps WindowWorker::Rendering() {
    // Written before the worker's thread starts, read on it.
    auto engine = std::make_shared<NimbalCore::ColorEngine*>(nullptr);
    auto use = std::make_shared<NimbalCore::ColorEngine::ThreadUse>();
    return {[engine] { *engine = NimbalCore::ColorEngine::Instance(0, 1); },
            [engine, use] { *use = NimbalCore::ColorEngine::ThreadUse::Begin(*engine); }, [use] { use->End(); }};
}

WindowWorker::WindowWorker(Post post, ThreadSteps steps)
    : state_(std::make_shared<State>(std::move(post), std::move(steps))) {}

WindowWorker::~WindowWorker() { Stop(std::chrono::milliseconds(0)); }

void WindowWorker::Ask(int kind, Job job) {
    {
        std::lock_guard<std::mutex> guard(state_->lock);
        if (state_->stop) return;
        std::vector<std::pair<int, Job>>& asks = state_->asks;
        asks.erase(std::remove_if(asks.begin(), asks.end(), [kind](const auto& ask) { return ask.first == kind; }),
                   asks.end());
        asks.emplace_back(kind, std::move(job));
        state_->changed.notify_all();
        if (state_->running) return;
        state_->running = true;
    }
    if (state_->steps.prepare) state_->steps.prepare();
    try {
        thread_ = std::thread(&WindowWorker::Run, state_);
    } catch (const std::system_error&) {
        // No thread to be had: the asks wait, unanswered, rather than hold
        // the window's thread on a file.
        std::lock_guard<std::mutex> guard(state_->lock);
        state_->running = false;
    }
}

size_t WindowWorker::Pending() const {
    std::lock_guard<std::mutex> guard(state_->lock);
    return state_->asks.size() + (state_->busy ? 1 : 0);
}

bool WindowWorker::Stop(std::chrono::milliseconds wait) {
    bool ended = false;
    {
        std::unique_lock<std::mutex> guard(state_->lock);
        state_->stop = true;
        state_->asks.clear();
        state_->changed.notify_all();
        ended = state_->changed.wait_for(guard, wait, [this] { return !state_->running; });
    }
    if (thread_.joinable()) {
        if (ended && thread_.get_id() != std::this_thread::get_id())
            thread_.join();
        else
            thread_.detach();
    }
    return ended;
}

void WindowWorker::Run(std::shared_ptr<State> state) {
    // For this thread only (Linux keeps a nice value per thread).
    (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), kWorkerNiceness);
    if (state->steps.start) state->steps.start();
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> guard(state->lock);
            state->changed.wait(guard, [&state] { return state->stop || !state->asks.empty(); });
            if (state->stop) break;
            job = std::move(state->asks.front().second);
            state->asks.erase(state->asks.begin());
            state->busy = true;
        }
        std::function<void()> answer;
        try {
            answer = job();
        } catch (...) {
            // A job that failed has no answer: its asker shows nothing new.
            answer = nullptr;
        }
        // What the job held goes here, not on the window's thread.
        job = nullptr;
        {
            std::lock_guard<std::mutex> guard(state->lock);
            state->busy = false;
            if (state->stop) break;
        }
        if (!answer) continue;
        std::weak_ptr<State> weak = state;
        state->post([weak, answer = std::move(answer)] {
            const std::shared_ptr<State> self = weak.lock();
            if (!self) return;
            {
                std::lock_guard<std::mutex> guard(self->lock);
                if (self->stop) return;
            }
            answer();
        });
    }
    if (state->steps.end) state->steps.end();
    std::lock_guard<std::mutex> guard(state->lock);
    state->running = false;
    state->changed.notify_all();
}
