#include "SensorRows.h"

#include <algorithm>
#include <climits>

namespace lumora {

void SensorRows::WakeLocked() {
    // Signalled under the lock: a waiter leaves (and its signal ends) only
    // once it holds the lock again.
    auto woken = std::remove_if(waiters_.begin(), waiters_.end(), [this](Waiter* w) {
        if (failed_ == VQ_OK && ready_ < w->end) return false;
        w->signal.notify_one();
        return true;
    });
    waiters_.erase(woken, waiters_.end());
}

void SensorRows::Publish(int32_t rows) {
    std::lock_guard<std::mutex> hold(lock_);
    if (rows <= ready_) return;
    ready_ = rows;
    WakeLocked();
}

void SensorRows::Finish() { Publish(INT32_MAX); }

void SensorRows::FailAndDrain(VqStatus status) {
    std::unique_lock<std::mutex> hold(lock_);
    failed_ = status == VQ_OK ? VQ_ERR_BAD_FILE : status;
    WakeLocked();
    drained_.wait(hold, [this] { return holders_ == 0; });
}

VqStatus SensorRows::Take(int32_t end) {
    std::unique_lock<std::mutex> hold(lock_);
    if (failed_ == VQ_OK && ready_ < end) {
        Waiter self{end, {}};
        waiters_.push_back(&self);
        self.signal.wait(hold, [&] { return failed_ != VQ_OK || ready_ >= end; });
        // Woken only after WakeLocked took it off the list.
    }
    if (failed_ != VQ_OK) return failed_;
    ++holders_;
    return VQ_OK;
}

size_t SensorRows::Waiting() {
    std::lock_guard<std::mutex> hold(lock_);
    return waiters_.size();
}

void SensorRows::Release() {
    std::lock_guard<std::mutex> hold(lock_);
    if (--holders_ == 0 && failed_ != VQ_OK) drained_.notify_all();
}

} // namespace lumora
