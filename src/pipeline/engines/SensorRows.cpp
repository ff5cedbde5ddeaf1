#include "SensorRows.h"

#include <climits>

namespace lumora {

void SensorRows::Publish(int32_t rows) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (rows <= ready_) return;
        ready_ = rows;
    }
    changed_.notify_all();
}

void SensorRows::Finish() { Publish(INT32_MAX); }

void SensorRows::FailAndDrain(VqStatus status) {
    std::unique_lock<std::mutex> hold(lock_);
    failed_ = status == VQ_OK ? VQ_ERR_BAD_FILE : status;
    changed_.notify_all();
    changed_.wait(hold, [this] { return holders_ == 0; });
}

VqStatus SensorRows::Take(int32_t end) {
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait(hold, [&] { return failed_ != VQ_OK || ready_ >= end; });
    if (failed_ != VQ_OK) return failed_;
    ++holders_;
    return VQ_OK;
}

void SensorRows::Release() {
    bool last;
    {
        std::lock_guard<std::mutex> hold(lock_);
        last = --holders_ == 0;
    }
    if (last) changed_.notify_all();
}

} // namespace lumora
