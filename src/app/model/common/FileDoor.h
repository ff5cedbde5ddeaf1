#pragma once
// The one door through which the window's thread has file work done. A
// file may lie on a source that stopped answering (a network share that
// dropped), and a thread that asks the file system about it waits in the
// kernel for as long as the source holds: the window's thread never asks
// itself. Work handed to the door runs on a thread of its own; the
// window's thread waits for its answer only inside the waiter the program
// installs, its own loop, which keeps the window answering; past
// kPathAnswerTime the asker is given nothing, and tells the user the place
// does not answer. Nothing the user does meanwhile is dropped: the loop
// runs it.
//
// The work holds only what it is given: copies of paths and values, never
// references to the asker's state. Given up, it is let go and ends by
// itself whenever its calls return; its answer is dropped. Nothing is
// killed. An error the work throws is thrown again to the asker.
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

namespace FileDoor {

// How long the window waits for a place before the asker is given nothing
// and tells the user the place does not answer.
constexpr std::chrono::seconds kPathAnswerTime{5};

class Waiter {
public:
    virtual ~Waiter() = default;
    // Keeps the window answering until answered() holds: true then; false
    // once the bound is over first. A wake from the work's thread (Wake)
    // ends the loop's wait for input.
    virtual bool WaitFor(const std::function<bool()>& answered, std::chrono::milliseconds bound) = 0;
    // Called on the work's thread once its answer is in.
    virtual void Wake() {}
    // Whether the calling thread is the one the door keeps from files (the
    // window's); work run from any other thread runs where it is asked.
    virtual bool GuardsThisThread() const { return false; }
    // Whether the answer is in after a wait too short to be noticed, before
    // any loop begins.
    virtual bool AnsweredAtOnce(const std::function<bool()>& answered) { return answered(); }
};

// The waiter of the program's window (null: the plain one, which blocks
// the calling thread: for programs without a window, and for the tests
// of the work itself). It lives as long as the process: a work let go
// may wake it at any time. Returns the one it replaces.
Waiter* Install(Waiter* waiter);
Waiter& Current();

namespace detail {

template <typename Answer> struct Asked {
    std::mutex lock;
    std::optional<Answer> answer;
    std::exception_ptr error;
    bool done = false;
};

} // namespace detail

namespace detail {

// Starts the work on a thread of its own; false when no thread could be
// had (nothing was started).
template <typename Answer, typename Work>
bool Start(const std::shared_ptr<Asked<Answer>>& asked, Work work, Waiter& waiter) {
    try {
        std::thread([asked, work = std::move(work), &waiter]() mutable {
            std::optional<Answer> answer;
            std::exception_ptr error;
            try {
                answer.emplace(work());
            } catch (...) {
                error = std::current_exception();
            }
            {
                const std::lock_guard<std::mutex> hold(asked->lock);
                asked->answer = std::move(answer);
                asked->error = error;
                asked->done = true;
            }
            waiter.Wake();
        }).detach();
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

template <typename Answer> std::function<bool()> AnsweredOf(const std::shared_ptr<Asked<Answer>>& asked) {
    return [asked] {
        const std::lock_guard<std::mutex> hold(asked->lock);
        return asked->done;
    };
}

template <typename Answer> std::optional<Answer> Taken(const std::shared_ptr<Asked<Answer>>& asked) {
    const std::lock_guard<std::mutex> hold(asked->lock);
    if (asked->error) std::rethrow_exception(asked->error);
    return std::move(asked->answer);
}

} // namespace detail

// The work's answer; nothing when the place gave none within the bound, or
// when no thread could be had for the work (nothing was asked then).
template <typename Work>
auto Ask(Work work, std::chrono::milliseconds bound = kPathAnswerTime) -> std::optional<decltype(work())> {
    using Answer = decltype(work());
    auto asked = std::make_shared<detail::Asked<Answer>>();
    Waiter& waiter = Current();
    if (!detail::Start(asked, std::move(work), waiter)) return std::nullopt;
    const std::function<bool()> answered = detail::AnsweredOf(asked);
    if (!waiter.AnsweredAtOnce(answered) && !waiter.WaitFor(answered, bound)) return std::nullopt;
    return detail::Taken(asked);
}

// Long work that reads files as it goes (a render): no bound, for the work
// tells its own progress and takes its own cancel, and it may hold
// references to the asker's state, which waits for its end whatever comes.
// between runs on the asking thread every slice of the wait and once at its
// end (a progress window's update). Asked from a thread the door does not guard, the work
// runs where it is asked. The work's answer; an error it throws is thrown.
constexpr std::chrono::milliseconds kSlice{50};
template <typename Work> auto Run(Work work, const std::function<void()>& between) -> decltype(work()) {
    using Answer = decltype(work());
    Waiter& waiter = Current();
    if (!waiter.GuardsThisThread()) return work();
    auto asked = std::make_shared<detail::Asked<Answer>>();
    // No thread to be had: the work is done here, as it was before.
    if (!detail::Start(asked, std::ref(work), waiter)) return work();
    const std::function<bool()> answered = detail::AnsweredOf(asked);
    if (!waiter.AnsweredAtOnce(answered))
        while (!waiter.WaitFor(answered, kSlice))
            if (between) between();
    // The last of what the work told is passed on, however soon it ended.
    if (between) between();
    return *detail::Taken(asked);
}

} // namespace FileDoor
