#pragma once
// Working buffers of the raw engine: blocks freed when they go out of scope,
// and refused (null) when a count is beyond any real image.
//
// A rendering sets up the same strip buffers for every lane each time it is
// called, and an export calls it once per strip: freshly mapped memory would
// make the kernel clear every page of them again on each call, page faults
// that the lanes then take one at a time under the process's memory lock.
// Large blocks therefore go back to a small process-wide lease when they are
// let go and are handed out again to the next request of the same size; the
// lease keeps at most a few lanes' worth (see BlockLease).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "StripBufferSizes.h"
#include "VqOutputTypes.h"

namespace lumora::engine {

class BlockLease {
public:
    // Blocks of at least this many bytes are kept for reuse; smaller ones come
    // from malloc's own free lists quickly enough.
    static constexpr uint64_t kKeptFrom = uint64_t(256) << 10;
    // Bytes the lease may hold while unused, per lane of the worker pool.
    static constexpr uint64_t kKeptPerLane = uint64_t(16) << 20;

    // `bytes` of memory (not cleared), or null when it cannot be had.
    static void* Take(uint64_t bytes);
    // Gives back a block that Take returned (null is ignored).
    static void Give(void* block);
    // Frees every block the lease holds (tests and memory pressure).
    static void Drop();
    // Bytes held, unused, right now.
    static uint64_t KeptBytes();
};

struct FreeDeleter {
    void operator()(void* p) const { BlockLease::Give(p); }
};
template <typename T> using Block = std::unique_ptr<T[], FreeDeleter>;

template <typename T> Block<T> Allocate(uint64_t count) {
    if (count > (uint64_t(1) << 40) / sizeof(T)) return Block<T>();
    return Block<T>(static_cast<T*>(BlockLease::Take(count ? count * sizeof(T) : 1)));
}

// Output types with a fourth plane.
inline bool IsFourChannel(uint32_t type) { return type == VQ_TYPE_CMYK8 || type == VQ_TYPE_CMYK16; }

// The demosaiced planes of a strip as the sizes give them (a plane of no bytes
// is not made) and, when asked for, the fourth plane of four-channel output;
// false when memory ran out.
inline bool AllocatePlanes(const StripBufferSizes& sizes, Block<int16_t> (&planes)[3], Block<int16_t>* fourth) {
    const uint32_t planeBytes[3] = {sizes.firstPlaneBytes, sizes.secondPlaneBytes, sizes.thirdPlaneBytes};
    for (int i = 0; i < 3; ++i) {
        if (planeBytes[i] == 0) continue;
        planes[i] = Allocate<int16_t>(planeBytes[i] / 2);
        if (!planes[i]) return false;
    }
    if (fourth) {
        *fourth = Allocate<int16_t>(std::max(sizes.thirdPlaneBytes, sizes.firstPlaneBytes) / 2);
        if (!*fourth) return false;
    }
    return true;
}

} // namespace lumora::engine
