#include "FileDoor.h"

#include <atomic>

namespace FileDoor {

namespace {

// Without a window: the asking thread itself waits, looking again at each
// wake.
class BlockingWaiter final : public Waiter {
public:
    bool WaitFor(const std::function<bool()>& answered, std::chrono::milliseconds bound) override {
        const auto end = std::chrono::steady_clock::now() + bound;
        std::unique_lock<std::mutex> hold(lock_);
        while (!answered()) {
            if (std::chrono::steady_clock::now() >= end) return false;
            woken_.wait_for(hold, std::chrono::milliseconds(20));
        }
        return true;
    }
    void Wake() override {
        const std::lock_guard<std::mutex> hold(lock_);
        woken_.notify_all();
    }

private:
    std::mutex lock_;
    std::condition_variable woken_;
};

BlockingWaiter& Blocking() {
    // Never destroyed: a work let go may still wake it at the process's end.
    static auto* blocking = new BlockingWaiter;
    return *blocking;
}

std::atomic<Waiter*> installed{nullptr};

} // namespace

Waiter* Install(Waiter* waiter) { return installed.exchange(waiter); }

Waiter& Current() {
    Waiter* waiter = installed.load();
    return waiter ? *waiter : Blocking();
}

} // namespace FileDoor
