#pragma once
// The core's lock: re-entrant for the thread that holds it, because releasing
// an image can remove it from the pool, which releases it again on the same
// thread under the same lock. Its holds are counted (HeldLocks), so that no
// nested event loop begins while one is held.
#include "HeldLocks.h"

#include <mutex>

namespace NimbalCore {

class YlmMutex {
public:
    enum Counting { kCounted, kUncounted };
    // name: the lock, as a report of a hold names it; a literal. A lock
    // left uncounted says why where it is made.
    explicit YlmMutex(const char* name = "a core lock", Counting counting = kCounted)
        : name_(name), counted_(counting == kCounted) {}
    YlmMutex(const YlmMutex&) = delete;
    YlmMutex& operator=(const YlmMutex&) = delete;

    void Enter() { lock(); }
    void Leave() { unlock(); }

    // So that standard guards work too.
    void lock() {
        mutex_.lock();
        if (counted_) lumora::HeldLocks::Taken(name_);
    }
    void unlock() {
        if (counted_) lumora::HeldLocks::Released(name_);
        mutex_.unlock();
    }
    bool try_lock() {
        if (!mutex_.try_lock()) return false;
        if (counted_) lumora::HeldLocks::Taken(name_);
        return true;
    }

private:
    std::recursive_mutex mutex_;
    const char* name_;
    bool counted_;
};

} // namespace NimbalCore
