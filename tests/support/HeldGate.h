#pragma once
// A place a thread of the code under test stops at until the test lets it
// go: stands for a file that stopped answering, a render held mid-way. The
// test waits for Entered (a state, never a time) before it looks at what
// the rest of the program does meanwhile; going out of scope lets the
// thread go, so a failed test never leaves one waiting.
#include <condition_variable>
#include <mutex>

namespace lumora::test {

class HeldGate {
public:
    HeldGate() = default;
    HeldGate(const HeldGate&) = delete;
    HeldGate& operator=(const HeldGate&) = delete;
    ~HeldGate() { Release(); }

    // Called by the held thread: waits here until Release.
    void Hold() {
        std::unique_lock<std::mutex> guard(lock_);
        entered_ = true;
        changed_.notify_all();
        changed_.wait(guard, [this] { return released_; });
    }
    bool Entered() {
        std::lock_guard<std::mutex> guard(lock_);
        return entered_;
    }
    // Lets the held thread (and any later Hold) go.
    void Release() {
        std::lock_guard<std::mutex> guard(lock_);
        released_ = true;
        changed_.notify_all();
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool entered_ = false;
    bool released_ = false;
};

} // namespace lumora::test
