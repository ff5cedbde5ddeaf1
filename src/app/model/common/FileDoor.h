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

// The work's answer; nothing when the place gave none within the bound, or
// when no thread could be had for the work (nothing was asked then).
template <typename Work>
auto Ask(Work work, std::chrono::milliseconds bound = kPathAnswerTime) -> std::optional<decltype(work())> {
    using Answer = decltype(work());
    auto asked = std::make_shared<detail::Asked<Answer>>();
    Waiter& waiter = Current();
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
        return std::nullopt;
    }
    const auto answered = [asked] {
        const std::lock_guard<std::mutex> hold(asked->lock);
        return asked->done;
    };
    if (!waiter.WaitFor(answered, bound)) return std::nullopt;
    const std::lock_guard<std::mutex> hold(asked->lock);
    if (asked->error) std::rethrow_exception(asked->error);
    return std::move(asked->answer);
}

} // namespace FileDoor
