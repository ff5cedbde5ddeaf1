#pragma once
// The clock the FireWire classes pause on. Its milliseconds run `scale` times
// faster than real ones, so a test can make the half-second retry pauses take
// a few milliseconds. A bound on a wait for the camera or for another thread is
// not on this clock: it lasts its real length however fast the clock runs, for
// on a loaded machine the thread that hears an answer may be that late.
#include <cstdint>

namespace lumora::vq {

class FireWireClock {
public:
    // Clock milliseconds per real millisecond (1 in a program; at least 1).
    static void SetScale(uint32_t scale);
    static uint32_t Scale();
    // Clock milliseconds since an arbitrary start.
    static uint64_t NowMs();
    static void Sleep(uint32_t ms);
    // Real microseconds that a pause of `ms` clock milliseconds lasts.
    static uint64_t RealMicros(uint32_t ms);
};

} // namespace lumora::vq
