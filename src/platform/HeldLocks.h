#pragma once
// What locks the calling thread holds now. Every lock a thread may hold
// while it could begin a nested event loop (a progress window's pump, a
// message box, a modal dialog, a popup menu, a print, a drag) counts itself
// here while held, so that the loop's start can refuse to run with one
// held: an event the loop runs may wait for that very lock on behalf of a
// thread that waits for this one, and the window never answers again.
//
// The count is the thread's own (thread-local storage of this shared
// library, one for the process). A lock is counted after it is taken and
// let go of before it is released, once for each hold (a recursive lock
// taken twice counts twice).
#include <mutex>
#include <shared_mutex>
#include <string>

namespace lumora::HeldLocks {

// name: the lock, as a report names it; a literal.
void Taken(const char* name);
// The latest hold of the lock of that name ends.
void Released(const char* name);

// Holds of the calling thread, all locks together.
int Count();
// "the image pool's lock, an image's lock": the thread's holds, the first
// taken first; empty when none is held.
std::string Names();

} // namespace lumora::HeldLocks

namespace lumora {

// A standard lock (std::mutex, std::recursive_mutex, std::shared_mutex)
// that counts its holds. It serves the standard guards (lock_guard,
// unique_lock, shared_lock, condition_variable_any).
template <class Mutex> class CountedLock {
public:
    explicit CountedLock(const char* name) : name_(name) {}
    CountedLock(const CountedLock&) = delete;
    CountedLock& operator=(const CountedLock&) = delete;

    void lock() {
        mutex_.lock();
        HeldLocks::Taken(name_);
    }
    bool try_lock() {
        if (!mutex_.try_lock()) return false;
        HeldLocks::Taken(name_);
        return true;
    }
    void unlock() {
        HeldLocks::Released(name_);
        mutex_.unlock();
    }
    void lock_shared() {
        mutex_.lock_shared();
        HeldLocks::Taken(name_);
    }
    bool try_lock_shared() {
        if (!mutex_.try_lock_shared()) return false;
        HeldLocks::Taken(name_);
        return true;
    }
    void unlock_shared() {
        HeldLocks::Released(name_);
        mutex_.unlock_shared();
    }

    const char* Name() const { return name_; }

private:
    Mutex mutex_;
    const char* name_;
};

} // namespace lumora
