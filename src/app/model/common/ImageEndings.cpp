/*
 * Moves the deletion of images off the window's thread. Install starts one detached worker and
 * registers EndImage, which queues an image released on the window's thread and deletes any other
 * on the spot. The worker takes images in the order they were queued, and Finish waits until none
 * is outstanding. One mutex guards the shared state, and one condition variable serves both the
 * worker's wait and Finish's.
 */
#include "ImageEndings.h"

#include "ColorEngine.h"
#include "Image.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace ImageEndings {

namespace {

struct State {
    std::mutex lock;
    std::condition_variable changed;
    std::deque<NimbalCore::Image*> waiting;
    // Handed over and not yet ended, the one ending now included.
    size_t ending = 0;
    std::thread::id window;
    bool started = false;
};

// Never destroyed: the thread may still end an image at the process's end.
State& Shared() {
    static auto* state = new State;
    return *state;
}

void Run(NimbalCore::ColorEngine* engine) {
    State& state = Shared();
    for (;;) {
        NimbalCore::Image* image = nullptr;
        {
            std::unique_lock<std::mutex> hold(state.lock);
            state.changed.wait(hold, [&] { return !state.waiting.empty(); });
            image = state.waiting.front();
            state.waiting.pop_front();
        }
        {
            // The queue's lock is already released here, so a delete that blocks does not keep
            // EndImage from queueing more.
            NimbalCore::ColorEngine::ThreadUse use = NimbalCore::ColorEngine::ThreadUse::Begin(engine);
            delete image;
            use.End();
        }
        const std::lock_guard<std::mutex> hold(state.lock);
        // Counted down only after the delete: while the last image is ending, the queue is empty
        // but the count is still 1, so Finish keeps waiting.
        --state.ending;
        state.changed.notify_all();
    }
}

void EndImage(NimbalCore::Image* image) {
    State& state = Shared();
    {
        const std::lock_guard<std::mutex> hold(state.lock);
        if (state.started && std::this_thread::get_id() == state.window) {
            state.waiting.push_back(image);
            ++state.ending;
            state.changed.notify_all();
            return;
        }
    }
    delete image;
}

} // namespace

void Install(NimbalCore::ColorEngine* engine) {
    State& state = Shared();
    {
        const std::lock_guard<std::mutex> hold(state.lock);
        if (!state.started) {
            try {
                std::thread(Run, engine).detach();
            } catch (const std::system_error&) {
                // No thread to be had: images end where they are let go.
                return;
            }
            state.started = true;
        }
        // A repeated call starts no second thread; it only makes its caller the window's thread.
        state.window = std::this_thread::get_id();
    }
    NimbalCore::Image::SetEnder(&EndImage);
}

bool Finish(std::chrono::milliseconds bound) {
    NimbalCore::Image::SetEnder(nullptr);
    State& state = Shared();
    std::unique_lock<std::mutex> hold(state.lock);
    return state.changed.wait_for(hold, bound, [&] { return state.ending == 0; });
}

} // namespace ImageEndings
