#pragma once
// A thread that does for the window's thread the work whose reads may wait
// on a picture's file: the file may sit on a source that stopped answering
// (a network share that dropped), and only a thread of its own may wait on
// it. The window asks and goes on; the answer comes back on the window's
// thread, through the poster the worker was given, once the work is done.
//
// Asks come in kinds, and only the last ask of a kind counts: one not yet
// begun is replaced by the next of its kind (a moving pointer asks at every
// step), so a worker held by a source that stopped answering meets, once
// the source answers, only what was asked last. An answer still runs when
// its ask was replaced meanwhile; the asker weighs whether it is still
// wanted, on its own thread.
//
// Stop ends the work: the asks not begun go, and no answer runs on the
// window's thread after it (Stop runs there too). A worker that does not
// stop in time is let go and ends on its own: an ask holds counted
// references to what it works on, never the asker. Nothing is killed.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <thread>

class WindowWorker {
public:
    // Runs on the worker; gives what runs on the window's thread with the
    // answer (empty: nothing to run).
    using Job = std::function<std::function<void()>()>;
    // Hands a task to the window's thread, from any thread, without
    // waiting; the task runs later there.
    using Post = std::function<void(std::function<void()>)>;
    // What the thread needs (the colour engine's thread set-up, which every
    // render needs): prepare runs on the thread of the first ask (the
    // window's) before the worker's starts; start and end are the worker's
    // first and last steps on its own. Any may be empty.
    struct ThreadSteps {
        std::function<void()> prepare;
        std::function<void()> start;
        std::function<void()> end;
    };

    // The steps of a worker that renders: the colour engine is made on the
    // window's thread, at the first ask, and set up for the worker's own.
    static ThreadSteps Rendering();

    // The thread starts with the first ask, at a priority below the
    // window's thread's.
    explicit WindowWorker(Post post, ThreadSteps steps = {});
    // Stops without waiting.
    ~WindowWorker();
    WindowWorker(const WindowWorker&) = delete;
    WindowWorker& operator=(const WindowWorker&) = delete;

    // The job replaces the ask of its kind not yet begun.
    void Ask(int kind, Job job);
    // Asks not begun and jobs under way (an answer on its way no longer
    // counts).
    size_t Pending() const;
    // The asks not begun go, and the answers not yet run; waits up to wait
    // for the thread. True when it ended; false when it was let go still at
    // work. Nothing is asked of it afterwards.
    bool Stop(std::chrono::milliseconds wait);

private:
    struct State;
    static void Run(std::shared_ptr<State> state);

    std::shared_ptr<State> state_;
    std::thread thread_;
};
