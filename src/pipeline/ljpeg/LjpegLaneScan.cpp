#include "LjpegLaneScan.h"

#include "LjpegPredict.h"
#include "LjpegSession.h"
#include "WorkerPool.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace lumora {
namespace ljpeglanes {

using Table = LjpegHuffmanTable;

// Codes decoded between two looks at the position; a code with its extra
// bits takes at most 31 bits.
constexpr uint64_t kBatch = 128;
constexpr uint64_t kBatchBits = 32 * kBatch;
// A lane that the machine holds up leaves its second chunk to the others:
// with one chunk a lane, 8 lanes decoded a 13 MB stream in 11.5 ms on a busy
// machine, with two in 6.5 ms.
constexpr unsigned kChunksPerLane = 2;
// More chunks than this gain nothing on any machine this runs on.
constexpr unsigned kMaxChunks = 256;
constexpr uint64_t kNone = std::numeric_limits<uint64_t>::max();
// Cuts a track keeps for the second pass: a track goes through at most some
// four chunks (Plan::maxCodes), cut every half chunk.
constexpr unsigned kMaxCuts = 12;
// Codes a chunk's record decodes may try, in records' worth, before the
// chunk is left without records.
constexpr uint64_t kTriedRecords = 4;

// Bit reader over the entropy-coded data before its first marker, where an FF
// byte is always followed by a stuffed zero; zero bits stand in past the data.
// A bit's position counts the data's bits from the scan's first byte, stuffed
// bytes left out, so that decodes started in different places can compare
// where their codes begin. As in LjpegBitReader, the decode loops keep the
// bits at hand in registers and reach the reader only for its slow paths.
struct Hot {
    uint64_t buf;
    uint64_t pos;    // next byte to load
    uint64_t loaded; // position of the bit after those loaded
    int bits;
    uint64_t at() const { return loaded - uint64_t(bits); }
};

class Reader {
public:
    Reader(const uint8_t* data, uint64_t end, uint64_t start, uint64_t startBit)
        : data_(data), end_(end), h_{0, start, startBit, 0} {}
    Hot hot() const { return h_; }
    void setHot(const Hot& h) { h_ = h; }

    [[gnu::always_inline]] inline void need32(Hot& h) {
        if (h.bits >= 32) return;
        if (h.pos + 8 <= end_) {
            uint64_t w;
            std::memcpy(&w, data_ + h.pos, 8);
            w = __builtin_bswap64(w);
            if (!hasFF(w)) {
                const int k = (64 - h.bits) >> 3;
                if (k < 8) w = (w >> (64 - 8 * k)) << (64 - 8 * k);
                h.buf |= w >> h.bits;
                h.bits += 8 * k;
                h.pos += uint64_t(k);
                h.loaded += uint64_t(8 * k);
                return;
            }
        }
        setHot(h);
        refill();
        h = h_;
    }
    // n in 1..32, with n bits at hand.
    uint32_t peek(int n) const { return uint32_t(h_.buf >> (64 - n)); }
    void consume(int n) {
        h_.buf <<= n;
        h_.bits -= n;
    }
    uint32_t get(int n) {
        const uint32_t v = peek(n);
        consume(n);
        return v;
    }

private:
    static bool hasFF(uint64_t w) {
        const uint64_t x = ~w;
        return ((x - 0x0101010101010101ull) & ~x & 0x8080808080808080ull) != 0;
    }
    [[gnu::noinline]] void refill() {
        while (h_.bits <= 56) {
            if (h_.pos >= end_) {
                h_.loaded += uint64_t(64 - h_.bits);
                h_.bits = 64;
                return;
            }
            const uint8_t b = data_[h_.pos];
            h_.pos += b == 0xFF ? 2 : 1;
            h_.buf |= uint64_t(b) << (56 - h_.bits);
            h_.bits += 8;
            h_.loaded += 8;
        }
    }

    const uint8_t* data_;
    uint64_t end_;
    Hot h_;
};

// The serial decoder's difference decode, with an invalid code answered
// instead of thrown: on a speculative path it only ends the speculation.
[[gnu::noinline]] bool slowDifference(Reader& r, const Table& h, uint32_t e, uint16_t& d) {
    int t;
    if (e & Table::kCodeOnly) {
        r.consume(int(e & 31));
        t = int(e >> 8 & 0xFF);
    } else {
        int l = Table::kFastBits + 1;
        int32_t code;
        for (;; ++l) {
            if (l > 16) return false;
            code = int32_t(r.peek(l));
            if (code <= h.maxcode[l]) break;
        }
        r.consume(l);
        const int32_t index = h.valptr[l] + code - h.mincode[l];
        if (index < 0 || index >= h.count) return false;
        t = h.values[index];
    }
    if (t > 16) return false;
    d = (t == 0 || t == 16) ? Table::extend(0, t) : Table::extend(r.get(t), t);
    return true;
}

[[gnu::always_inline]] inline bool difference(Reader& r, Hot& hot, const Table& h, const uint32_t* fast, uint16_t& d) {
    r.need32(hot);
    const uint32_t e = fast[uint32_t(hot.buf >> (64 - Table::kFastBits))];
    if (__builtin_expect((e & Table::kFull) != 0, 1)) {
        const int n = int(e & 31);
        hot.buf <<= n;
        hot.bits -= n;
        d = uint16_t(e >> 16);
        return true;
    }
    const int t = int(e >> 8 & 0xFF);
    if ((e & Table::kCodeOnly) && t < 16) {
        const int n = int(e & 31) + t;
        const uint32_t v = uint32_t(hot.buf << (e & 31) >> (64 - t));
        hot.buf <<= n;
        hot.bits -= n;
        const uint32_t negative = uint32_t(int32_t(v << (32 - t)) >> 31) ^ 0xFFFFFFFFu;
        d = uint16_t(v - (negative & ((1u << t) - 1)));
        return true;
    }
    r.setHot(hot);
    const bool ok = slowDifference(r, h, e, d);
    hot = r.hot();
    return ok;
}

// One decode of a chunk from its first byte. With two tables the chunk is
// decoded as if its first code took the first table (track 0) and, where
// that decode and the one taking the second table (track 1) never fall into
// step with each other, also so: two tables whose codes have much the same
// lengths can keep a decode a code off the true one for as long as the data
// lasts, and then the true decode is the other track.
struct Track {
    // The reader at its first code: the chunk's first bit, or a bit or more
    // on where a decode begun sooner met an invalid code.
    Hot begin{};
    // Starts of the first codes: position << 1 | the table the code takes,
    // for the previous lane to meet.
    std::unique_ptr<uint64_t[]> records;
    size_t recorded = 0;
    // The codes counted, until this lane met a later chunk's decode (met: its
    // own code metAt is code metRecord of that chunk's track metTrack) or
    // stopped (the data's end, an invalid code, the bound of its work).
    uint64_t codes = 0;
    bool met = false;
    unsigned metChunk = 0, metTrack = 0;
    uint64_t metAt = 0, metRecord = 0;
    // The reader where it met: the true decode of the codes after that point
    // starts from here.
    Hot metHot{};
    // The reader before its codes cutAt[0..cuts), every half chunk's worth of
    // codes: a stretch of the true decode through this track is cut there,
    // so that a lane that went through several chunks leaves their second
    // decode to several lanes.
    Hot cutHot[kMaxCuts]{};
    uint64_t cutAt[kMaxCuts]{};
    unsigned cuts = 0;
};

// One chunk of the entropy-coded data and what the lanes made of it.
struct Chunk {
    uint64_t start = 0;    // first byte (never a stuffed zero)
    uint64_t startBit = 0; // its position
    // The piece of the data scanned for the end: its stuffed FF bytes before
    // the first marker in it, and that marker (kNone: none).
    uint64_t ffs = 0;
    uint64_t marker = kNone;
    Track tracks[2];
    bool both = false; // track 1 is decoded too
};

// What a decode needs of a table. A first pass only steps over the codes:
// their lengths with the extra bits, for every code the lookahead resolves,
// come from a table of their own (0: the full decode's slow path).
struct Coder {
    const Table* table;
    const uint32_t* fast;
    const uint8_t* lengths;
};

void fillLengths(const Table& t, uint8_t* lengths) {
    for (size_t i = 0; i < t.fast.size(); ++i) {
        const uint32_t e = t.fast[i];
        const uint32_t symbol = e >> 8 & 0xFF;
        lengths[i] = (e & Table::kFull)                      ? uint8_t(e & 31)
                     : (e & Table::kCodeOnly) && symbol < 16 ? uint8_t((e & 31) + symbol)
                                                             : 0;
    }
}

struct Plan {
    const uint8_t* data = nullptr;
    uint64_t end = 0;    // the marker that ends the data
    uint64_t endBit = 0; // the position of its first byte
    const Table* tables[2] = {};
    const uint32_t* fast[2] = {};
    Coder coders[2] = {};
    uint8_t lengths[2][1u << Table::kFastBits] = {};
    unsigned count = 0;
    std::unique_ptr<Chunk[]> chunks;
    // Codes a track may count: a lane that never meets the next decode goes
    // through later chunks, which bounds the waste of a decode that never
    // meets the true one; a chain that needs more is left to the serial
    // decoder.
    uint64_t maxCodes = 0;
    // Codes between a track's cuts.
    uint64_t cutCodes = 0;
    uint32_t recordedCodes = 0;
    uint64_t recordRoom = 0;
};

// One code: its difference into d or, with STORE false, only past it.
template <bool STORE> [[gnu::always_inline]] inline bool code(Reader& r, Hot& h, const Coder& c, uint16_t& d) {
    if constexpr (STORE) {
        return difference(r, h, *c.table, c.fast, d);
    } else {
        r.need32(h);
        const int n = c.lengths[uint32_t(h.buf >> (64 - Table::kFastBits))];
        if (__builtin_expect(n != 0, 1)) {
            h.buf <<= n;
            h.bits -= n;
            return true;
        }
        return difference(r, h, *c.table, c.fast, d);
    }
}

// Decodes up to `count` codes, the first taking table n & 1 (with two tables;
// they alternate), into out or, with STORE false, only past them; answers how
// many were valid.
template <bool TWO, bool STORE>
inline uint64_t decodeCodes(const Plan& p, Reader& r, Hot& h, uint16_t* out, uint64_t n, uint64_t count) {
    const Coder c0 = p.coders[0];
    uint16_t skipped;
    auto to = [&](uint64_t k) -> uint16_t& {
        if constexpr (STORE)
            return out[k];
        else
            return skipped;
    };
    uint64_t k = 0;
    if constexpr (TWO) {
        const Coder c1 = p.coders[1];
        if ((n & 1) && count > 0) {
            if (!code<STORE>(r, h, c1, to(0))) return 0;
            k = 1;
        }
        for (; k + 2 <= count; k += 2) {
            if (!code<STORE>(r, h, c0, to(k))) return k;
            if (!code<STORE>(r, h, c1, to(k + 1))) return k + 1;
        }
        if (k < count) {
            if (!code<STORE>(r, h, c0, to(k))) return k;
            ++k;
        }
    } else {
        for (; k < count; ++k)
            if (!code<STORE>(r, h, c0, to(k))) return k;
    }
    return k;
}

// Two decodes at once, `count` codes each (even), the first codes taking
// tables n[0] & 1 and n[1] & 1: a decode waits on each code's length before
// it can look at the next code, and the other decode's codes fill that
// wait. Answers the valid codes of each in got.
template <bool TWO, bool STORE>
inline void decodeTwo(const Plan& p, Reader& ra, Hot& ha, uint16_t* oa, uint64_t na, Reader& rb, Hot& hb, uint16_t* ob,
                      uint64_t nb, uint64_t count, uint64_t got[2]) {
    const unsigned a = TWO ? unsigned(na & 1) : 0, b = TWO ? unsigned(nb & 1) : 0;
    const Coder ca0 = p.coders[a], ca1 = p.coders[TWO ? a ^ 1 : 0];
    const Coder cb0 = p.coders[b], cb1 = p.coders[TWO ? b ^ 1 : 0];
    uint16_t skipped;
    auto to = [&](uint16_t* o, uint64_t k) -> uint16_t& {
        if constexpr (STORE)
            return o[k];
        else
            return skipped;
    };
    uint64_t k = 0;
    int failed = -1; // the decode that met an invalid code
    for (; k < count; k += 2) {
        if (!code<STORE>(ra, ha, ca0, to(oa, k))) {
            got[0] = k, got[1] = k, failed = 0;
            break;
        }
        if (!code<STORE>(rb, hb, cb0, to(ob, k))) {
            got[0] = k + 1, got[1] = k, failed = 1;
            break;
        }
        if (!code<STORE>(ra, ha, ca1, to(oa, k + 1))) {
            got[0] = k + 1, got[1] = k + 1, failed = 0;
            break;
        }
        if (!code<STORE>(rb, hb, cb1, to(ob, k + 1))) {
            got[0] = k + 2, got[1] = k + 1, failed = 1;
            break;
        }
    }
    if (failed < 0) {
        got[0] = got[1] = count;
    } else if (failed == 0) {
        got[1] += decodeCodes<TWO, STORE>(p, rb, hb, STORE ? ob + got[1] : nullptr, nb + got[1], count - got[1]);
    } else {
        got[0] += decodeCodes<TWO, STORE>(p, ra, ha, STORE ? oa + got[0] : nullptr, na + got[0], count - got[0]);
    }
}

// Finds where the data ends in piece [from, to): its stuffed FF bytes up to
// its first marker (an FF not followed by a stuffed zero).
void scanPiece(const uint8_t* data, uint64_t size, uint64_t from, uint64_t to, Chunk& piece) {
    uint64_t at = from, ffs = 0;
    while (at < to) {
        const void* hit = std::memchr(data + at, 0xFF, size_t(to - at));
        if (!hit) break;
        const uint64_t e = uint64_t(static_cast<const uint8_t*>(hit) - data);
        if (e + 1 < size && data[e + 1] == 0) {
            ++ffs;
            at = e + 2;
        } else {
            piece.marker = e;
            break;
        }
    }
    piece.ffs = ffs;
}

// The first codes of a track from its chunk's start, where the previous lane
// can meet them. A decode that meets a bit pattern no code has did not begin
// on a true code start: with a table that leaves such patterns, a decode
// begun off the true starts mostly meets one within a few codes, long before
// it falls into step (a table of three codes, the longest three bits, met
// one in nearly every chunk of a 12-Mpixel stream), and the previous lane
// would then find no record to meet. So the track begins a bit later and
// records anew, until a decode goes through its records; past a bound on the
// codes tried it records nothing, and the previous lane goes on through the
// chunk.
template <bool TWO> void recordStarts(const Plan& p, Chunk& c, unsigned track) {
    Track& k = c.tracks[track];
    Reader r(p.data, p.end, c.start, c.startBit);
    Hot from = r.hot();
    k.begin = from;
    for (uint64_t tried = 0; tried < kTriedRecords * p.recordRoom;) {
        Hot h = from;
        k.begin = h;
        k.recorded = 0;
        bool invalid = false;
        for (uint64_t j = 0; j < p.recordRoom; ++j, ++tried) {
            const uint64_t at = h.at();
            const unsigned table = TWO ? unsigned(track + j) & 1 : 0;
            uint16_t d;
            if (!difference(r, h, *p.tables[table], p.fast[table], d)) {
                invalid = true;
                break;
            }
            if (h.at() > p.endBit) return;
            k.records[j] = at << 1 | table;
            k.recorded = size_t(j + 1);
        }
        if (!invalid) return;
        r.need32(from);
        from.buf <<= 1;
        from.bits -= 1;
        if (from.at() >= p.endBit) break;
        ++tried;
    }
    k.begin = Reader(p.data, p.end, c.start, c.startBit).hot();
    k.recorded = 0;
}

// Whether two tracks fall into step within their records: a code start
// where both take the same table.
bool fallIntoStep(const Track& a, const Track& b) {
    for (size_t i = 0, j = 0; i < a.recorded && j < b.recorded;) {
        if (a.records[i] == b.records[j]) return true;
        if (a.records[i] < b.records[j])
            ++i;
        else
            ++j;
    }
    return false;
}

// A chunk's lane: a track of its chunk from the first byte, then on until it
// meets a later chunk's recorded code start. Nothing is kept of the codes
// but their count: the lanes decode the true path again once each chunk's
// true start is known.
template <bool TWO> struct Speculation {
    const Plan& p;
    Track& c;
    Reader r;
    Hot h;
    uint64_t n = 0;
    const uint64_t first; // the table of code n is (first + n) & 1
    unsigned target;      // the chunk whose decode it looks for
    size_t k[2] = {0, 0}; // that chunk's next record on each track
    uint64_t limit = 0;   // where batches of codes stop
    bool done = false;

    Speculation(const Plan& plan, unsigned i, unsigned track)
        : p(plan), c(plan.chunks[i].tracks[track]),
          r(plan.data, plan.end, plan.chunks[i].start, plan.chunks[i].startBit), h(i == 0 ? r.hot() : c.begin),
          first(TWO ? track : 0), target(i + 1) {
        aim();
    }
    void aim() { limit = std::min(target < p.count ? p.chunks[target].startBit : p.endBit, p.endBit); }
    void stop() {
        c.codes = n;
        done = true;
    }
    // A batch of codes ends short of the next chunk's start and the data's end.
    bool batchFits() const { return h.at() + kBatchBits <= limit; }
    // Before a batch: whether the bound leaves room for it.
    bool roomForBatch() {
        if (n + kBatch <= p.maxCodes) return true;
        stop();
        return false;
    }
    void batchDone(uint64_t got) {
        n += got;
        if (got < kBatch) return stop();
        if (c.cuts < kMaxCuts && n >= (c.cuts + 1) * p.cutCodes) {
            c.cutHot[c.cuts] = h;
            c.cutAt[c.cuts] = n;
            ++c.cuts;
        }
    }
    // Code by code near the next chunk's start and the data's end, until
    // batches fit again or the decode ends.
    void slow() {
        for (;;) {
            const uint64_t at = h.at();
            const unsigned table = TWO ? unsigned(first + n) & 1 : 0;
            if (target < p.count) {
                const Chunk& next = p.chunks[target];
                bool passed = true;
                for (unsigned t = 0; t < (next.both ? 2u : 1u); ++t) {
                    const Track& other = next.tracks[t];
                    while (k[t] < other.recorded && (other.records[k[t]] >> 1) < at) ++k[t];
                    if (k[t] == other.recorded) continue;
                    passed = false;
                    if (other.records[k[t]] == (at << 1 | table)) {
                        c.met = true;
                        c.metChunk = target;
                        c.metTrack = t;
                        c.metAt = n;
                        c.metRecord = k[t];
                        c.metHot = h;
                        return stop();
                    }
                }
                if (passed) {
                    // Past every start it recorded: this lane decodes that
                    // chunk too and looks for the one after.
                    ++target;
                    k[0] = k[1] = 0;
                    return aim();
                }
                if (at + kBatchBits <= next.startBit) return; // still far: batches again
            }
            uint16_t d;
            if (n + 1 > p.maxCodes || !difference(r, h, *p.tables[table], p.fast[table], d) || h.at() > p.endBit)
                return stop();
            ++n;
        }
    }
    void run() {
        while (!done) {
            if (!batchFits())
                slow();
            else if (roomForBatch())
                batchDone(decodeCodes<TWO, false>(p, r, h, nullptr, first + n, kBatch));
        }
    }
};

// Two chunks' lanes on one thread, their batches decoded together.
template <bool TWO> void speculateTwo(Speculation<TWO>& a, Speculation<TWO>& b) {
    while (!a.done && !b.done) {
        const bool fa = a.batchFits(), fb = b.batchFits();
        if (fa && fb) {
            if (!a.roomForBatch() || !b.roomForBatch()) continue;
            uint64_t got[2];
            decodeTwo<TWO, false>(a.p, a.r, a.h, nullptr, a.first + a.n, b.r, b.h, nullptr, b.first + b.n, kBatch, got);
            a.batchDone(got[0]);
            b.batchDone(got[1]);
        } else {
            if (!fa) a.slow();
            if (!fb) b.slow();
        }
    }
    a.run();
    b.run();
}

// A stretch of the true decode: `count` codes from the reader `from`, the
// first of them true code `first`.
struct Run {
    Hot from;
    uint64_t first, count;
};

// Follows the lanes from chunk 0, whose decode is the true one, through the
// points where each met the next: false when the true decode leaves the
// lanes' decodes before its last code (an invalid code, data that runs out,
// a lane stopped at its bound).
bool follow(const Plan& p, uint64_t total, std::vector<Run>& runs, unsigned& used, unsigned& secondTable) {
    unsigned chunk = 0, track = 0;
    uint64_t from = 0, index = 0; // code `from` of that track is true code `index`
    Hot at = Reader(p.data, p.end, p.chunks[0].start, p.chunks[0].startBit).hot();
    while (index < total) {
        const Track& c = p.chunks[chunk].tracks[track];
        if (c.met && from >= c.metAt) {
            // Entered past the point where this decode met a later one: the
            // same code, counted on in that one.
            from = c.metRecord + (from - c.metAt);
            chunk = c.metChunk;
            track = c.metTrack;
            continue;
        }
        const uint64_t end = c.met ? c.metAt : c.codes;
        if (from > end) return false;
        const uint64_t take = std::min(end - from, total - index);
        if (take) {
            uint64_t done = 0;
            for (unsigned q = 0; q < c.cuts; ++q) {
                if (c.cutAt[q] <= from + done || c.cutAt[q] >= from + take) continue;
                runs.push_back({at, index + done, c.cutAt[q] - from - done});
                done = c.cutAt[q] - from;
                at = c.cutHot[q];
            }
            runs.push_back({at, index + done, take - done});
            ++used;
            secondTable += track;
        }
        index += take;
        if (index >= total) break;
        if (!c.met) return false;
        from = c.metRecord;
        at = c.metHot;
        chunk = c.metChunk;
        track = c.metTrack;
    }
    return true;
}

// Decodes runs' differences into their places in the output, two runs at
// once: answers false in the case that cannot happen, a run that decodes
// otherwise than it counted (its codes were all decoded once already).
template <bool TWO> bool decodeRun(const Plan& p, const Run& run, uint16_t* out) {
    Reader r(p.data, p.end, 0, 0);
    Hot h = run.from;
    return decodeCodes<TWO, true>(p, r, h, out + run.first, run.first, run.count) == run.count;
}
template <bool TWO> bool decodeRunPair(const Plan& p, const Run& a, const Run& b, uint16_t* out) {
    Reader ra(p.data, p.end, 0, 0), rb(p.data, p.end, 0, 0);
    Hot ha = a.from, hb = b.from;
    const uint64_t both = std::min(a.count, b.count) & ~uint64_t(1);
    uint64_t got[2];
    decodeTwo<TWO, true>(p, ra, ha, out + a.first, a.first, rb, hb, out + b.first, b.first, both, got);
    if (got[0] != both || got[1] != both) return false;
    const uint64_t restA = a.count - both, restB = b.count - both;
    return decodeCodes<TWO, true>(p, ra, ha, out + a.first + both, a.first + both, restA) == restA &&
           decodeCodes<TWO, true>(p, rb, hb, out + b.first + both, b.first + both, restB) == restB;
}

// Every run on the lanes; false (with the output partly written) in the
// case that cannot happen.
template <bool TWO> bool decodeRuns(const Plan& p, const std::vector<Run>& runs, uint16_t* out) {
    std::atomic<bool> ok{true};
    const size_t pairs = (runs.size() + 1) / 2;
    try {
        WorkerPool::Shared().ForEach(pairs, WorkerPool::Shared().LanesFor(pairs), [&](size_t i, unsigned) {
            const bool good = 2 * i + 1 < runs.size() ? decodeRunPair<TWO>(p, runs[2 * i], runs[2 * i + 1], out)
                                                      : decodeRun<TWO>(p, runs[2 * i], out);
            if (!good) ok.store(false, std::memory_order_relaxed);
        });
    } catch (...) {
        // The pool could not start its loop; the runs decode here, and a
        // run's second decode writes what its first wrote.
        ok = true;
        for (const Run& run : runs)
            if (!decodeRun<TWO>(p, run, out)) ok = false;
    }
    return ok.load();
}

// One row from its differences, in place; prev null for an opening row.
template <int NS, int PRED> inline void rebuildRow(uint16_t* cur, const uint16_t* prev, uint32_t X, uint16_t opening) {
    if (!prev) {
        uint16_t a0 = uint16_t(opening + cur[0]);
        cur[0] = a0;
        if constexpr (NS == 1) {
            for (uint32_t c = 1; c < X; ++c) cur[c] = a0 = uint16_t(a0 + cur[c]);
        } else {
            uint16_t a1 = uint16_t(opening + cur[1]);
            cur[1] = a1;
            for (uint32_t c = 1; c < X; ++c) {
                cur[2 * c] = a0 = uint16_t(a0 + cur[2 * c]);
                cur[2 * c + 1] = a1 = uint16_t(a1 + cur[2 * c + 1]);
            }
        }
        return;
    }
    uint16_t a0 = uint16_t(prev[0] + cur[0]);
    cur[0] = a0;
    if constexpr (NS == 1) {
        for (uint32_t c = 1; c < X; ++c) cur[c] = a0 = uint16_t(ljpegPredict<PRED>(a0, prev[c], prev[c - 1]) + cur[c]);
    } else {
        uint16_t a1 = uint16_t(prev[1] + cur[1]);
        cur[1] = a1;
        for (uint32_t c = 1; c < X; ++c) {
            const uint32_t k = 2 * c;
            cur[k] = a0 = uint16_t(ljpegPredict<PRED>(a0, prev[k], prev[k - 2]) + cur[k]);
            cur[k + 1] = a1 = uint16_t(ljpegPredict<PRED>(a1, prev[k + 1], prev[k - 1]) + cur[k + 1]);
        }
    }
}

// Rows one after another, reported as the serial decoder reports them.
template <int NS, int PRED> void rebuildInOrder(LjpegSession& s) {
    const uint32_t X = s.X;
    const uint64_t stride = uint64_t(X) * NS;
    const uint16_t opening = uint16_t(1u << (s.P - s.pt - 1));
    for (uint32_t r = 0; r < s.Y; ++r) {
        uint16_t* cur = s.out + uint64_t(r) * stride;
        rebuildRow<NS, PRED>(cur, r == 0 ? nullptr : cur - stride, X, opening);
        s.samplesWritten += stride;
        if ((r + 1) % LjpegSession::kRowsPerReport == 0) s.reportRows(r + 1);
    }
    s.reportRows(s.Y);
}

template <int NS> void rebuildWithPredictor(LjpegSession& s) {
    switch (s.ss) {
    case 0: return rebuildInOrder<NS, 0>(s);
    case 1: return rebuildInOrder<NS, 1>(s);
    case 2: return rebuildInOrder<NS, 2>(s);
    case 3: return rebuildInOrder<NS, 3>(s);
    case 4: return rebuildInOrder<NS, 4>(s);
    case 5: return rebuildInOrder<NS, 5>(s);
    case 6: return rebuildInOrder<NS, 6>(s);
    default: return rebuildInOrder<NS, 7>(s);
    }
}

// Rows of the left-neighbour predictor depend on the row above only through
// its first column: those are chained first, then the rows are rebuilt on
// every lane. Answers false, having changed nothing, when the memory for the
// first column could not be had.
template <int NS> bool rebuildOnLanes(LjpegSession& s, unsigned lanes) {
    const uint32_t X = s.X, Y = s.Y;
    const uint64_t stride = uint64_t(X) * NS;
    const uint16_t opening = uint16_t(1u << (s.P - s.pt - 1));
    constexpr uint32_t kBandRows = 16;
    const uint32_t bands = (Y + kBandRows - 1) / kBandRows;
    std::vector<uint16_t> first;
    std::unique_ptr<std::atomic<bool>[]> done;
    try {
        first.resize(size_t(Y) * NS);
        done.reset(new std::atomic<bool>[bands]);
    } catch (...) {
        // Without the memory for the lanes the scan falls back to one lane.
        return false;
    }
    for (uint32_t c = 0; c < NS; ++c) {
        uint16_t v = uint16_t(opening + s.out[c]);
        first[c] = v;
        for (uint32_t r = 1; r < Y; ++r) first[size_t(r) * NS + c] = v = uint16_t(v + s.out[uint64_t(r) * stride + c]);
    }
    for (uint32_t b = 0; b < bands; ++b) done[b].store(false, std::memory_order_relaxed);
    auto band = [&](size_t b, unsigned) {
        const uint32_t to = std::min<uint32_t>(Y, uint32_t(b + 1) * kBandRows);
        for (uint32_t r = uint32_t(b) * kBandRows; r < to; ++r) {
            uint16_t* cur = s.out + uint64_t(r) * stride;
            uint16_t a0 = first[size_t(r) * NS];
            cur[0] = a0;
            if constexpr (NS == 1) {
                for (uint32_t c = 1; c < X; ++c) cur[c] = a0 = uint16_t(a0 + cur[c]);
            } else {
                uint16_t a1 = first[size_t(r) * NS + 1];
                cur[1] = a1;
                for (uint32_t c = 1; c < X; ++c) {
                    cur[2 * c] = a0 = uint16_t(a0 + cur[2 * c]);
                    cur[2 * c + 1] = a1 = uint16_t(a1 + cur[2 * c + 1]);
                }
            }
        }
        done[b].store(true, std::memory_order_relaxed);
    };
    try {
        WorkerPool::Shared().ForEach(bands, lanes, band);
    } catch (...) {
        // The pool could not start its loop: the bands it left are rebuilt
        // here (a band rebuilt twice would add its differences twice).
        for (uint32_t b = 0; b < bands; ++b)
            if (!done[b].load(std::memory_order_relaxed)) band(b, 0);
    }
    for (uint32_t r = LjpegSession::kRowsPerReport; r <= Y; r += LjpegSession::kRowsPerReport) s.reportRows(r);
    s.samplesWritten = stride * Y;
    s.reportRows(Y);
    return true;
}

unsigned chunkCount(const LjpegSession& s, const LjpegLaneOptions& o) {
    if (WorkerPool::InLoop()) return 0;
    if (s.ns < 1 || s.ns > 2 || s.rowsPerRestart != 0 || s.ss > 7 || s.in.pastEnd()) return 0;
    const uint64_t size = s.in.view().size(), start = s.in.pos();
    if (start >= size) return 0;
    const uint64_t bytes = size - start;
    const unsigned lanes = WorkerPool::Shared().LanesFor(kMaxChunks);
    if (!o.chunks && lanes < 2) return 0;
    uint64_t n = o.chunks ? o.chunks : uint64_t(kChunksPerLane) * lanes;
    n = std::min<uint64_t>({n, kMaxChunks, bytes / std::max<uint64_t>(o.minChunkBytes, 1)});
    return n >= 2 ? unsigned(n) : 0;
}

bool sameTables(const Table& a, const Table& b) {
    return &a == &b || (a.bits == b.bits && a.count == b.count &&
                        std::equal(a.values.begin(), a.values.begin() + a.count, b.values.begin()));
}

// Cuts the data into chunks where it ends; false when it does not end in a
// marker that the serial decoder would find the same way.
bool cut(Plan& p, const LjpegSession& s, unsigned pieces) {
    const uint64_t size = s.in.view().size(), start = s.in.pos();
    const uint8_t* data = s.in.view().data();
    std::unique_ptr<Chunk[]> scan(new Chunk[pieces]);
    std::vector<uint64_t> from(pieces + 1);
    for (unsigned j = 0; j <= pieces; ++j) from[j] = start + (size - start) * j / pieces;
    WorkerPool::Shared().ForEach(pieces, WorkerPool::Shared().LanesFor(pieces),
                                 [&](size_t j, unsigned) { scanPiece(data, size, from[j], from[j + 1], scan[j]); });
    unsigned m = 0;
    while (m < pieces && scan[m].marker == kNone) ++m;
    // No marker, or one whose second byte is missing: the serial reader
    // runs out of data there, which only it answers rightly.
    if (m == pieces || scan[m].marker + 1 >= size) return false;
    p.data = data;
    p.end = scan[m].marker;
    std::vector<uint64_t> starts, bits;
    uint64_t ffs = 0;
    for (unsigned j = 0; j <= m; ++j) {
        // A cut between an FF and its stuffed zero moves past the zero.
        const uint64_t b = j == 0 ? start : from[j] + (data[from[j] - 1] == 0xFF ? 1 : 0);
        if (b < p.end && (starts.empty() || b > starts.back())) {
            starts.push_back(b);
            bits.push_back(8 * ((b - start) - ffs));
        }
        ffs += scan[j].ffs;
    }
    p.endBit = 8 * ((p.end - start) - ffs);
    if (starts.size() < 2) return false;
    p.count = unsigned(starts.size());
    p.chunks.reset(new Chunk[p.count]);
    for (unsigned i = 0; i < p.count; ++i) {
        p.chunks[i].start = starts[i];
        p.chunks[i].startBit = bits[i];
    }
    return true;
}

template <bool TWO> void decodeChunks(const Plan& p) {
    WorkerPool& pool = WorkerPool::Shared();
    pool.ForEach(p.count - 1, pool.LanesFor(p.count - 1), [&](size_t i, unsigned) {
        Chunk& c = p.chunks[i + 1];
        recordStarts<TWO>(p, c, 0);
        if constexpr (TWO) {
            recordStarts<TWO>(p, c, 1);
            c.both = !fallIntoStep(c.tracks[0], c.tracks[1]);
        }
    });
    // The second tracks after the first, so that the lanes begin with the
    // decodes every stream needs.
    std::vector<std::pair<unsigned, unsigned>> work;
    for (unsigned i = 0; i < p.count; ++i) work.push_back({i, 0});
    for (unsigned i = 1; i < p.count; ++i)
        if (p.chunks[i].both) work.push_back({i, 1});
    // Two decodes a lane at a time.
    const size_t pairs = (work.size() + 1) / 2;
    pool.ForEach(pairs, pool.LanesFor(pairs), [&](size_t w, unsigned) {
        Speculation<TWO> a(p, work[2 * w].first, work[2 * w].second);
        if (2 * w + 1 == work.size()) return a.run();
        Speculation<TWO> b(p, work[2 * w + 1].first, work[2 * w + 1].second);
        speculateTwo(a, b);
    });
}

} // namespace ljpeglanes

bool LjpegLaneScan::suits(const LjpegSession& session, const LjpegLaneOptions& options) {
    return ljpeglanes::chunkCount(session, options) >= 2;
}

bool LjpegLaneScan::decode(LjpegSession& s, const LjpegLaneOptions& options, LjpegLaneReport* report) {
    using namespace ljpeglanes;
    if (report) *report = LjpegLaneReport{};
    const unsigned pieces = chunkCount(s, options);
    if (pieces < 2) return false;
    const uint64_t total = uint64_t(s.X) * s.Y * s.ns;
    Plan p;
    std::vector<Run> runs;
    unsigned used = 0, secondTable = 0;
    bool two = false;
    // Nothing the serial decoder reads or writes changes until every code of
    // the true decode has been found valid; whatever fails before sends the
    // scan to it.
    try {
        if (!cut(p, s, pieces)) return false;
        if (report) report->chunks = p.count;
        two = s.ns == 2 && !sameTables(*s.tables[0], *s.tables[1]);
        p.tables[0] = s.tables[0];
        p.tables[1] = s.tables[s.ns == 2 ? 1 : 0];
        p.fast[0] = p.tables[0]->fast.data();
        p.fast[1] = p.tables[1]->fast.data();
        for (unsigned t = 0; t < 2; ++t) {
            fillLengths(*p.tables[t], p.lengths[t]);
            p.coders[t] = {p.tables[t], p.fast[t], p.lengths[t]};
        }
        p.recordedCodes = std::max<uint32_t>(options.recordedCodes, 1);
        const uint64_t perChunk = total / p.count + kBatch;
        // A lane that never meets the next decodes further chunks; four
        // chunks' worth bounds its work.
        p.maxCodes = std::min(total + p.recordedCodes + 2 * kBatch, 4 * (perChunk + p.recordedCodes));
        p.cutCodes = std::max<uint64_t>(perChunk / 2, 1);
        // Records much past a chunk's own codes are not worth their memory.
        p.recordRoom = std::min<uint64_t>(p.recordedCodes, perChunk + kBatch);
        for (unsigned i = 1; i < p.count; ++i)
            for (unsigned t = 0; t < (two ? 2u : 1u); ++t)
                p.chunks[i].tracks[t].records.reset(new uint64_t[p.recordRoom]);
        if (two)
            decodeChunks<true>(p);
        else
            decodeChunks<false>(p);
        if (!follow(p, total, runs, used, secondTable)) return false;
    } catch (...) {
        // Without the memory for the lanes the scan falls back to one lane.
        return false;
    }
    // The output takes the true differences in their places; the samples are
    // then rebuilt over them.
    if (!(two ? decodeRuns<true>(p, runs, s.out) : decodeRuns<false>(p, runs, s.out))) return false;
    if (report) {
        report->onLanes = true;
        report->used = used;
        report->secondTable = secondTable;
    }
    const unsigned lanes = WorkerPool::Shared().LanesFor(size_t(s.Y));
    const bool onLanes =
        s.ss == 1 && lanes > 1 && (s.ns == 1 ? rebuildOnLanes<1>(s, lanes) : rebuildOnLanes<2>(s, lanes));
    if (!onLanes) {
        if (s.ns == 1)
            rebuildWithPredictor<1>(s);
        else
            rebuildWithPredictor<2>(s);
    }
    // Where the serial reader stops: the marker search goes on from there.
    s.in.setPos(p.end);
    return true;
}

} // namespace lumora
