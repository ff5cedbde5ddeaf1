#include "StripsAhead.h"

#include <condition_variable>
#include <cstring>
#include <algorithm>
#include <climits>
#include <exception>
#include <mutex>
#include <vector>

#include "EngineBlock.h"
#include "WorkerPool.h"

namespace lumora {

namespace {

// A strip worked ahead of its delivery, in a buffer laid out as the caller's.
// Its parts may be worked on several lanes at once; what they gave is merged
// under the ring's lock, and the strip is ready once every part is done.
struct AheadStrip {
    engine::Block<uint8_t> bytes;
    int32_t index = -1; // the strip it holds
    int32_t parts = 0, done = 0;
    bool ready = false;
    StripsAhead::Worked worked;
    int32_t failedPart = INT32_MAX; // the first part that failed, in the strip's order
    std::exception_ptr error;       // thrown while its first such part was worked
};

// A strip's bytes into the caller's buffer. The packer never writes the
// padding at the end of each line, so neither does the copy.
void CopyStripOut(uint8_t* to, const AheadStrip& strip, uint32_t pad) {
    const StripsAhead::Worked& w = strip.worked;
    if (pad == 0 || w.padTotal == 0) {
        std::memcpy(to, strip.bytes.get(), size_t(w.size));
        return;
    }
    const uint64_t lines = w.padTotal / pad;
    const uint64_t lineBytes = w.size / lines, dataBytes = lineBytes - pad;
    for (uint64_t l = 0; l < lines; ++l)
        std::memcpy(to + l * lineBytes, strip.bytes.get() + l * lineBytes, size_t(dataBytes));
}

} // namespace

bool StripsAhead::Run(int32_t strips, unsigned lanes, uint32_t bufferBytes, uint32_t padBytes, RenderProgress& progress,
                      int32_t& goOn, uint8_t* const& out, const Work& work, const PassOn& passOn, VqStatus* result,
                      const Before& before, const Parts& parts) {
    // Lanes go only as far ahead of the delivery as there are buffers. While
    // `before` runs nothing is delivered: a few more buffers keep the lanes
    // busy for longer. While the calling thread works a part (or a whole
    // strip), nothing is delivered either, and each other lane finishes about
    // one of its own: one more buffer a lane, within the same budget, lets
    // them go on meanwhile. Never more buffers than strips.
    size_t slots = size_t(lanes) + 1;
    if (lanes > 1 && bufferBytes > 0) {
        const size_t budget = size_t(kBeforeBytesPerLane) * (lanes - 1) / bufferBytes;
        slots += std::min<size_t>(budget, before ? size_t(strips) : size_t(lanes - 1));
    }
    slots = std::min(slots, size_t(std::max(strips, 1)));
    std::vector<AheadStrip> ring(slots);
    for (AheadStrip& slot : ring) {
        slot.bytes = engine::Allocate<uint8_t>(bufferBytes);
        if (!slot.bytes) return false;
    }
    std::mutex lock;
    std::condition_variable changed;
    // Under the lock: the next part to take, and the strips handed on.
    int32_t taken = 0, takenPart = 0, delivered = 0;
    unsigned helping = 0; // lanes in the loop besides the calling thread
    bool stop = false;

    struct Unit {
        int32_t index, part;
    };
    auto workOne = [&](unsigned lane, Unit unit) {
        AheadStrip& slot = ring[size_t(unit.index) % slots];
        Worked worked;
        std::exception_ptr error;
        try {
            worked = work(lane, unit.index, unit.part, slot.bytes.get());
        } catch (...) {
            // Any failure of a strip is kept and raised on the caller's thread.
            error = std::current_exception();
        }
        std::lock_guard<std::mutex> guard(lock);
        if (unit.part == 0) {
            slot.worked.read = worked.read;
            slot.worked.size = worked.size;
            slot.worked.padTotal = worked.padTotal;
        }
        if ((worked.status || error) && unit.part < slot.failedPart) {
            slot.failedPart = unit.part;
            slot.worked.status = worked.status;
            slot.error = error;
        }
        if (++slot.done == slot.parts) {
            slot.ready = true;
            changed.notify_all();
        }
    };
    // The next part whose strip has a buffer: index -1 when none is left to
    // take, -2 when the strip's buffer still waits to be delivered.
    auto take = [&](std::unique_lock<std::mutex>& held, bool wait) -> Unit {
        for (;;) {
            if (stop || taken >= strips) return {-1, 0};
            AheadStrip& slot = ring[size_t(taken) % slots];
            if (takenPart > 0 || size_t(taken - delivered) < slots) {
                if (takenPart == 0) {
                    slot.index = taken;
                    slot.parts = parts ? std::max(parts(taken), 1) : 1;
                    slot.done = 0;
                    slot.ready = false;
                    slot.worked = Worked();
                    slot.failedPart = INT32_MAX;
                    slot.error = nullptr;
                }
                const Unit unit{taken, takenPart};
                if (++takenPart == slot.parts) {
                    ++taken;
                    takenPart = 0;
                }
                return unit;
            }
            if (!wait) return {-2, 0};
            changed.wait(held);
        }
    };
    auto helper = [&](size_t, unsigned lane) {
        std::unique_lock<std::mutex> held(lock);
        ++helping;
        for (;;) {
            const Unit unit = take(held, true);
            if (unit.index < 0) break;
            held.unlock();
            workOne(lane, unit);
            held.lock();
        }
        --helping;
    };
    std::exception_ptr error;
    auto deliver = [&] {
        VqStatus status = before ? before() : VQ_OK;
        std::unique_lock<std::mutex> held(lock);
        while (status == VQ_OK && goOn && delivered < strips) {
            AheadStrip& slot = ring[size_t(delivered) % slots];
            if (slot.ready && slot.index == delivered) {
                held.unlock();
                const Worked& w = slot.worked;
                if (slot.error) {
                    // Thrown on the calling thread, once the workers stopped.
                    error = slot.error;
                    held.lock();
                    break;
                }
                // A strip not read and one read with a fault both end the
                // run with their status, but only a read strip is a step.
                if (!w.read) { // NOLINT(bugprone-branch-clone): the step between them
                    status = w.status;
                } else if (!(goOn = progress.Step(0))) {
                    status = VQ_OK;
                } else if (w.status) {
                    status = w.status;
                } else {
                    CopyStripOut(out, slot, padBytes);
                    status = passOn(w.size);
                }
                held.lock();
                if (status || !goOn) break;
                slot.ready = false;
                ++delivered;
                changed.notify_all();
                continue;
            }
            // The last parts are left to the other lanes while there are
            // any: taken here, the strips they finish meanwhile would wait
            // for this one to be handed on.
            const AheadStrip& next = ring[size_t(taken) % slots];
            const int32_t partsNow = takenPart > 0             ? next.parts
                                     : parts && taken < strips ? std::max(parts(taken), 1)
                                                               : 1;
            const int64_t left = int64_t(strips - taken) * partsNow - takenPart;
            const Unit unit = helping == 0 || left >= int64_t(lanes) ? take(held, false) : Unit{-2, 0};
            if (unit.index >= 0) {
                held.unlock();
                workOne(0, unit);
                held.lock();
            } else {
                changed.wait(held);
            }
        }
        stop = true;
        changed.notify_all();
        *result = status;
    };
    WorkerPool::Shared().ForEach(lanes - 1, lanes, helper, deliver);
    if (error) std::rethrow_exception(error);
    return true;
}

} // namespace lumora
