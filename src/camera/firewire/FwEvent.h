#pragma once
// An event as the session's threads use them: manual or automatic reset, set
// from any thread (the driver's completions included), and waited for alone or
// together with others, with a time-out in real milliseconds.
#include <cstdint>
#include <initializer_list>

namespace lumora::vq {

class FwEvent {
public:
    // Answer of a wait that timed out.
    static constexpr uint32_t kTimeout = 258;
    static constexpr uint32_t kInfinite = 0xFFFFFFFFu;

    explicit FwEvent(bool manualReset, bool initiallySet = false);
    FwEvent(const FwEvent&) = delete;
    FwEvent& operator=(const FwEvent&) = delete;

    void Set();
    // Answers whether the event was set: a manual event that a driver
    // completion sets tells so whether that request has completed.
    bool Reset();
    // 0 when set in time (an automatic event is then cleared), kTimeout otherwise.
    uint32_t Wait(uint32_t ms);
    // The index of the first set event among `events` (cleared when automatic),
    // or kTimeout.
    static uint32_t WaitAny(std::initializer_list<FwEvent*> events, uint32_t ms);

private:
    bool manual_;
    bool set_;
};

} // namespace lumora::vq
