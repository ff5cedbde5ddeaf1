#include "FpGatedPieces.h"

#include "FpLaneStore.h"
#include "ScopeGuard.h"
#include "WorkerPool.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <new>

namespace kestra {

namespace {

inline void gateRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// How long a thread spins on a gate before it sleeps: a little more than a
// report and the pieces still running before it usually take, so a lane
// that waits for the next gate keeps its processor, and one that waits for
// longer (a slow progress callback, a busy machine) gives it up.
constexpr std::chrono::microseconds kSpin{50};

class GateSpin {
public:
    GateSpin() : until_(std::chrono::steady_clock::now() + kSpin) {}
    // Pauses; false once the spin has lasted long enough.
    bool Spin() {
        gateRelax();
        return ++spins_ % 64 != 0 || std::chrono::steady_clock::now() < until_;
    }

private:
    std::chrono::steady_clock::time_point until_;
    unsigned spins_ = 0;
};

// A condition one side sleeps on and the other makes true. The state a
// sleeper checks is changed with sequentially consistent stores before
// Wake() reads the count of sleepers, so either the sleeper sees the change
// or the waker sees the sleeper.
class GateSleepers {
public:
    template <class Ready> void Sleep(const Ready& ready) {
        count_.fetch_add(1);
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, ready);
        }
        count_.fetch_sub(1);
    }
    void Wake() {
        if (count_.load() == 0) return;
        { std::lock_guard<std::mutex> lock(mutex_); }
        wake_.notify_all();
    }

private:
    std::atomic<int> count_{0};
    std::mutex mutex_;
    std::condition_variable wake_;
};

// The saved bytes of the pieces that run ahead, in a ring of slots: a
// piece takes slot piece % slots, and the pieces that may run at one time
// lie within `slots` of the last gate reported.
constexpr int64_t kSavedBudget = int64_t(4) << 20;

struct SavedRing {
    std::unique_ptr<uint8_t[]> bytes;
    int64_t size = 0;
};

FpLaneStore<SavedRing>& KeptRings() {
    static FpLaneStore<SavedRing> store;
    return store;
}

enum : uint8_t { kPieceDone = 1, kPieceSaved = 2 };

struct GatedRun {
    explicit GatedRun(const FpGatedPieces& r) : run(r), state(new std::atomic<uint8_t>[size_t(r.pieces)]()) {}
    const FpGatedPieces& run;
    std::unique_ptr<std::atomic<uint8_t>[]> state; // per piece
    uint8_t* ring = nullptr;
    int64_t slots = 0;                // 0: no piece runs past a gate
    std::atomic<int64_t> next{0};     // the next piece to take
    std::atomic<int64_t> limit{0};    // pieces below it may be taken
    std::atomic<int64_t> saveFrom{0}; // pieces from here on save their bytes first
    std::atomic<bool> stop{false};    // finished, cancelled or failed
    GateSleepers lanes, caller;
    std::mutex errorMutex;
    std::exception_ptr error;

    // The next piece below `bound` that may run, or -1.
    int64_t Take(int64_t bound) {
        int64_t n = next.load(std::memory_order_relaxed);
        for (;;) {
            if (n >= std::min(bound, limit.load())) return -1;
            if (next.compare_exchange_weak(n, n + 1)) return n;
        }
    }
    bool Done(int64_t piece) const { return (state[size_t(piece)].load() & kPieceDone) != 0; }
    uint8_t* Slot(int64_t piece) const { return ring + (piece % slots) * run.savedBytes; }
    void Work(int64_t piece, unsigned lane) {
        uint8_t flags = kPieceDone;
        // A piece taken as the run stops is skipped: it must not write what a
        // cancel is about to put back.
        if (!stop.load()) {
            try {
                // The gate before which a cancel could still come does not
                // pass this piece while it runs, so the test holds to its end.
                if (slots > 0 && piece >= saveFrom.load()) {
                    run.save(piece, Slot(piece));
                    flags |= kPieceSaved;
                }
                run.work(piece, lane);
            } catch (...) {
                // Any failure of a piece stops the run; the first one reaches the caller.
                {
                    std::lock_guard<std::mutex> lock(errorMutex);
                    if (!error) error = std::current_exception();
                }
                Stop();
            }
        }
        state[size_t(piece)].store(flags);
        caller.Wake();
    }
    // A worker's part: pieces until every piece is taken or the run stops.
    void Lane(unsigned lane) {
        auto ready = [this] {
            const int64_t n = next.load();
            return stop.load() || n >= run.pieces || n < limit.load();
        };
        for (;;) {
            const int64_t piece = Take(run.pieces);
            if (piece >= 0) {
                Work(piece, lane);
                continue;
            }
            GateSpin clock;
            while (!ready() && clock.Spin()) {
            }
            if (!ready()) lanes.Sleep(ready);
            if (stop.load() || next.load() >= run.pieces) return;
        }
    }
    void Stop() {
        stop.store(true);
        lanes.Wake();
    }
    // After the report of gate g - 1.
    void Passed(size_t g) {
        const int64_t gate = g < run.gateCount ? run.gates[g] : run.pieces;
        saveFrom.store(gate);
        limit.store(slots > 0 ? std::min(run.pieces, run.gates[g - 1] + slots) : gate);
        lanes.Wake();
    }
    // A report answered cancel at `gate`: once the pieces taken are done,
    // the bytes of those past the gate go back. The pieces before the gate
    // are done already. Each piece taken is waited for by its own mark, not
    // by a count: a piece taken after the stop is skipped and counts at
    // once, while one taken before may still be writing.
    void Cancel(int64_t gate) {
        Stop();
        const int64_t taken = next.load();
        int64_t waited = gate;
        auto settled = [&] {
            while (waited < taken && Done(waited)) ++waited;
            return waited >= taken;
        };
        GateSpin clock;
        while (!settled() && clock.Spin()) {
        }
        if (!settled()) caller.Sleep(settled);
        if (slots == 0) return;
        for (int64_t i = gate; i < taken; ++i)
            if (state[size_t(i)].load() & kPieceSaved) run.restore(i, Slot(i));
    }
    // The calling thread's part: the reports as soon as the pieces before
    // them are done, and pieces as the workers take them in between. It
    // takes none past the next report: a report waiting for the caller to
    // finish such a piece let the other lanes run further ahead, and every
    // piece run ahead saves its bytes first.
    FpStatus Caller() {
        int64_t prefix = 0;
        size_t g = 0;
        for (;;) {
            while (prefix < run.pieces && Done(prefix)) ++prefix;
            if (stop.load()) return FpOk; // a piece failed
            while (g < run.gateCount && run.gates[g] <= prefix) {
                const FpStatus st = run.report(g);
                if (st != FpOk) {
                    Cancel(run.gates[g]);
                    return st;
                }
                Passed(++g);
            }
            if (prefix >= run.pieces) return FpOk;
            const int64_t piece = Take(g < run.gateCount ? run.gates[g] : run.pieces);
            if (piece >= 0) {
                Work(piece, 0);
                continue;
            }
            // Every piece before the report is taken: wait for the first not
            // done.
            auto ready = [&] { return Done(prefix) || stop.load(); };
            GateSpin clock;
            while (!ready() && clock.Spin()) {
            }
            if (!ready()) caller.Sleep(ready);
        }
    }
};

} // namespace

namespace {

// The sample size fixed at compile time: a sample is one load and one
// store, where a copy of a size known only at run time was a call for every
// sample, and saving cost a lane a fifth of its time.
template <int B> void copySamples(const uint8_t* from, int64_t fromStep, uint8_t* to, int64_t toStep, int64_t count) {
    if (fromStep == B && toStep == B) {
        std::memcpy(to, from, size_t(count) * B);
        return;
    }
    for (int64_t j = 0; j < count; ++j, from += fromStep, to += toStep) std::memcpy(to, from, B);
}

} // namespace

void FpSaveSamples(const uint8_t* line, int64_t step, int64_t count, int32_t bytes, uint8_t* to) {
    if (bytes == 1)
        copySamples<1>(line, step, to, 1, count);
    else
        copySamples<2>(line, step, to, 2, count);
}

void FpRestoreSamples(uint8_t* line, int64_t step, int64_t count, int32_t bytes, const uint8_t* from) {
    if (bytes == 1)
        copySamples<1>(from, 1, line, step, count);
    else
        copySamples<2>(from, 2, line, step, count);
}

FpStatus FpRunGatedPieces(const FpGatedPieces& run, unsigned lanes) {
    lumora::WorkerPool& pool = lumora::WorkerPool::Shared();
    if (lanes > 1) lanes = std::min(lanes, pool.LanesFor(size_t(run.pieces > 0 ? run.pieces : 1)));
    if (lanes <= 1) {
        int64_t p = 0;
        for (size_t g = 0; g <= run.gateCount; ++g) {
            const int64_t end = g < run.gateCount ? run.gates[g] : run.pieces;
            for (; p < end; ++p) run.work(p, 0);
            if (g < run.gateCount) {
                const FpStatus st = run.report(g);
                if (st != FpOk) return st;
            }
        }
        return FpOk;
    }
    GatedRun r(run);
    // Pieces run past a gate when the saved bytes of more than the widest
    // stretch between two gates fit the budget; else they wait at each.
    FpLaneStore<SavedRing>& rings = KeptRings();
    std::unique_ptr<SavedRing> ring;
    if (run.save && run.restore && run.savedBytes > 0) {
        int64_t widest = 0, last = 0;
        for (size_t g = 0; g <= run.gateCount; ++g) {
            const int64_t gate = g < run.gateCount ? run.gates[g] : run.pieces;
            widest = std::max(widest, gate - last);
            last = gate;
        }
        const int64_t slots = std::min(run.pieces, kSavedBudget / run.savedBytes);
        if (slots >= std::min(run.pieces, widest + int64_t(lanes))) {
            ring = rings.Take();
            if (!ring) ring.reset(new (std::nothrow) SavedRing);
            const int64_t need = slots * run.savedBytes;
            if (ring && ring->size < need) {
                ring->size = 0;
                ring->bytes.reset(new (std::nothrow) uint8_t[size_t(need)]);
                if (ring->bytes) ring->size = need;
            }
            if (ring && ring->size >= need) {
                r.ring = ring->bytes.get();
                r.slots = slots;
            }
        }
    }
    const int64_t first = run.gateCount > 0 ? run.gates[0] : run.pieces;
    r.saveFrom.store(first);
    r.limit.store(r.slots > 0 ? r.slots : first);
    FpStatus status = FpOk;
    pool.ForEach(
        lanes - 1, lanes, [&r](size_t, unsigned lane) { r.Lane(lane); },
        [&] {
            // The workers leave only once the run stops, whatever ends it.
            const lumora::ScopeExit stop([&r]() noexcept { r.Stop(); });
            status = r.Caller();
        });
    if (ring) rings.Give(std::move(ring), 2);
    if (r.error) std::rethrow_exception(r.error);
    return status;
}

} // namespace kestra
