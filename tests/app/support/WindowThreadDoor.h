#pragma once
// The file door as the program's window has it, for a test run on its
// main thread: while it lives, the thread that made it is the one the door
// keeps from files, and that thread waits for the work's answer by
// spinning (a test has no loop to run). With a share that refuses the
// main thread's calls (HeldShare), a test shows which work goes through
// the door.
#include "FileDoor.h"

#include <chrono>
#include <functional>
#include <thread>

namespace apptest {

class WindowThreadDoor {
public:
    WindowThreadDoor() : before_(FileDoor::Install(&Guard())) { Guard().window = std::this_thread::get_id(); }
    ~WindowThreadDoor() { FileDoor::Install(before_); }
    WindowThreadDoor(const WindowThreadDoor&) = delete;
    WindowThreadDoor& operator=(const WindowThreadDoor&) = delete;

private:
    class Waiter final : public FileDoor::Waiter {
    public:
        bool WaitFor(const std::function<bool()>& answered, std::chrono::milliseconds bound) override {
            const auto end = std::chrono::steady_clock::now() + bound;
            while (!answered()) {
                if (std::chrono::steady_clock::now() >= end) return false;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            return true;
        }
        bool GuardsThisThread() const override { return std::this_thread::get_id() == window; }
        std::thread::id window;
    };
    // Lives past the test: work the door let go may wake it later.
    static Waiter& Guard() {
        static Waiter waiter;
        return waiter;
    }
    FileDoor::Waiter* before_;
};

} // namespace apptest
