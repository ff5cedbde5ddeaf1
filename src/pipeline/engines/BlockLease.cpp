#include "EngineBlock.h"

#include <cstddef>
#include <deque>
#include <mutex>
#include <vector>

#include "WorkerPool.h"

namespace lumora::engine {

namespace {

// Each block starts with its size, in a header as large as malloc's
// alignment, so the memory after it keeps that alignment.
constexpr size_t kHeader = alignof(std::max_align_t);
static_assert(kHeader >= sizeof(uint64_t));
// Requests are rounded up to this, so that strips a few lines apart in size
// still find each other's blocks.
constexpr uint64_t kGrain = uint64_t(64) << 10;

struct Kept {
    uint64_t bytes;
    void* block; // the header
};

struct Lease {
    std::mutex lock;
    std::deque<Kept> kept; // oldest first
    uint64_t keptBytes = 0;
};

Lease& TheLease() {
    // Never destroyed: blocks may be given back by statics that outlive it.
    static Lease* const lease = new Lease;
    return *lease;
}

uint64_t& SizeOf(void* header) { return *static_cast<uint64_t*>(header); }

} // namespace

void* BlockLease::Take(uint64_t bytes) {
    if (bytes >= kKeptFrom) {
        bytes = (bytes + kGrain - 1) / kGrain * kGrain;
        Lease& lease = TheLease();
        std::lock_guard<std::mutex> guard(lease.lock);
        // The newest block of the size: its pages are the likeliest to be in
        // the cache still.
        for (auto it = lease.kept.rbegin(); it != lease.kept.rend(); ++it) {
            if (it->bytes != bytes) continue;
            void* header = it->block;
            lease.keptBytes -= bytes;
            lease.kept.erase(std::next(it).base());
            return static_cast<uint8_t*>(header) + kHeader;
        }
    }
    if (bytes > uint64_t(SIZE_MAX) - kHeader) return nullptr;
    void* header = std::malloc(size_t(bytes + kHeader));
    if (!header) return nullptr;
    SizeOf(header) = bytes;
    return static_cast<uint8_t*>(header) + kHeader;
}

void BlockLease::Give(void* block) {
    if (!block) return;
    void* header = static_cast<uint8_t*>(block) - kHeader;
    const uint64_t bytes = SizeOf(header);
    const uint64_t limit = kKeptPerLane * WorkerPool::Shared().Lanes();
    if (bytes < kKeptFrom || bytes > limit) {
        std::free(header);
        return;
    }
    std::vector<void*> dropped;
    {
        Lease& lease = TheLease();
        std::lock_guard<std::mutex> guard(lease.lock);
        while (lease.keptBytes + bytes > limit && !lease.kept.empty()) {
            dropped.push_back(lease.kept.front().block);
            lease.keptBytes -= lease.kept.front().bytes;
            lease.kept.pop_front();
        }
        lease.kept.push_back({bytes, header});
        lease.keptBytes += bytes;
    }
    for (void* old : dropped) std::free(old);
}

void BlockLease::Drop() {
    std::deque<Kept> kept;
    {
        Lease& lease = TheLease();
        std::lock_guard<std::mutex> guard(lease.lock);
        kept.swap(lease.kept);
        lease.keptBytes = 0;
    }
    for (const Kept& k : kept) std::free(k.block);
}

uint64_t BlockLease::KeptBytes() {
    Lease& lease = TheLease();
    std::lock_guard<std::mutex> guard(lease.lock);
    return lease.keptBytes;
}

} // namespace lumora::engine
