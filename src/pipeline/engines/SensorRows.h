#pragma once
// The rows of the sensor that a decode running on one thread has finished,
// for strips worked on other threads that read them as soon as they are
// there. A strip takes its rows (waiting until they are decoded) and lets
// them go once it has copied them; a failed decode refuses every later take
// and waits for the copies in progress before it wipes what it wrote.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "VqStatus.h"

namespace lumora {

class SensorRows {
public:
    // Rows [0, rows) are final.
    void Publish(int32_t rows);
    // Every row is final.
    void Finish();
    // The decode failed: takers get `status`; returns once no strip holds rows.
    void FailAndDrain(VqStatus status);

    // Waits until rows [0, end) are final and holds them (VQ_OK; Release
    // afterwards), or answers the decode's failure without holding anything.
    VqStatus Take(int32_t end);
    void Release();

    // Strips waiting for their rows now: a test knows from it that a strip
    // has gone to sleep.
    size_t Waiting();

private:
    // A strip waiting for its rows. Each has its own signal: the decode
    // publishes rows often, and waking every waiting lane each time cost the
    // decoding thread, on which the whole render waits, more than its rows.
    struct Waiter {
        int32_t end;
        std::condition_variable signal;
    };
    void WakeLocked();

    std::mutex lock_;
    std::vector<Waiter*> waiters_;
    std::condition_variable drained_;
    int32_t ready_ = 0;
    int32_t holders_ = 0;
    VqStatus failed_ = VQ_OK;
};

} // namespace lumora
