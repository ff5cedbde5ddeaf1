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

[[gnu::always_inline]] inline bool difference(Reader& r, Hot& hot, const Table& h, const uint32_t* fast,
                                              uint16_t& d) {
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

struct Plan {
    const uint8_t* data = nullptr;
    uint64_t end = 0;    // the marker that ends the data
    uint64_t endBit = 0; // the position of its first byte
    const Table* tables[2] = {};
    const uint32_t* fast[2] = {};
    unsigned count = 0;
    std::unique_ptr<Chunk[]> chunks;
    // Codes a track may count: a lane that never meets the next decode goes
    // through later chunks, and the second pass decodes all of those on one
    // lane again, so a chain that needs more is left to the serial decoder.
    uint64_t maxCodes = 0;
    uint32_t recordedCodes = 0;
    uint64_t recordRoom = 0;
};

// Decodes up to `count` codes, the first taking table n & 1 (with two tables;
// they alternate), into out or, with STORE false, only past them; answers how
// many were valid.
template <bool TWO, bool STORE>
inline uint64_t decodeCodes(const Plan& p, Reader& r, Hot& h, uint16_t* out, uint64_t n, uint64_t count) {
    const Table& h0 = *p.tables[0];
    const uint32_t* f0 = p.fast[0];
    uint16_t skipped;
    auto to = [&](uint64_t k) -> uint16_t& {
        if constexpr (STORE) return out[k];
        else return skipped;
    };
    uint64_t k = 0;
    if constexpr (TWO) {
        const Table& h1 = *p.tables[1];
        const uint32_t* f1 = p.fast[1];
        if ((n & 1) && count > 0) {
            if (!difference(r, h, h1, f1, to(0))) return 0;
            k = 1;
        }
        for (; k + 2 <= count; k += 2) {
            if (!difference(r, h, h0, f0, to(k))) return k;
            if (!difference(r, h, h1, f1, to(k + 1))) return k + 1;
        }
        if (k < count) {
            if (!difference(r, h, h0, f0, to(k))) return k;
            ++k;
        }
    } else {
        for (; k < count; ++k)
            if (!difference(r, h, h0, f0, to(k))) return k;
    }
    return k;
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
// can meet them.
template <bool TWO>
void recordStarts(const Plan& p, Chunk& c, unsigned track) {
    Track& k = c.tracks[track];
    Reader r(p.data, p.end, c.start, c.startBit);
    Hot h = r.hot();
    for (uint64_t j = 0; j < p.recordRoom; ++j) {
        const uint64_t at = h.at();
        const unsigned table = TWO ? unsigned(track + j) & 1 : 0;
        uint16_t d;
        if (!difference(r, h, *p.tables[table], p.fast[table], d) || h.at() > p.endBit) return;
        k.records[j] = at << 1 | table;
        k.recorded = size_t(j + 1);
    }
}

// Whether two tracks fall into step within their records: a code start
// where both take the same table.
bool fallIntoStep(const Track& a, const Track& b) {
    for (size_t i = 0, j = 0; i < a.recorded && j < b.recorded;) {
        if (a.records[i] == b.records[j]) return true;
        if (a.records[i] < b.records[j]) ++i;
        else ++j;
    }
    return false;
}

// A chunk's lane: a track of its chunk from the first byte, then on until it
// meets a later chunk's recorded code start. Nothing is kept of the codes
// but their count: the lanes decode the true path again once each chunk's
// true start is known.
template <bool TWO>
void speculate(const Plan& p, unsigned i, unsigned track) {
    const Chunk& chunk = p.chunks[i];
    Track& c = p.chunks[i].tracks[track];
    Reader r(p.data, p.end, chunk.start, chunk.startBit);
    Hot h = r.hot();
    uint64_t n = 0;
    const uint64_t first = TWO ? track : 0; // the table of code n is (first + n) & 1
    unsigned target = i + 1;                 // the chunk whose decode it looks for
    size_t k[2] = {0, 0};                    // that chunk's next record on each track
    for (;;) {
        const uint64_t limit = std::min(target < p.count ? p.chunks[target].startBit : p.endBit, p.endBit);
        while (h.at() + kBatchBits <= limit) {
            if (n + kBatch > p.maxCodes) {
                c.codes = n;
                return;
            }
            const uint64_t got = decodeCodes<TWO, false>(p, r, h, nullptr, first + n, kBatch);
            n += got;
            if (got < kBatch) {
                c.codes = n;
                return;
            }
        }
        // Code by code near the next chunk's start and the data's end.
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
                        c.codes = n;
                        return;
                    }
                }
                if (passed) {
                    // Past every start it recorded: this lane decodes that
                    // chunk too and looks for the one after.
                    ++target;
                    k[0] = k[1] = 0;
                    break;
                }
                if (at + kBatchBits <= next.startBit) break; // still far: batches again
            }
            uint16_t d;
            if (n + 1 > p.maxCodes || !difference(r, h, *p.tables[table], p.fast[table], d) || h.at() > p.endBit) {
                c.codes = n;
                return;
            }
            ++n;
        }
    }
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
bool follow(const Plan& p, uint64_t total, std::vector<Run>& runs, unsigned& secondTable) {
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
            runs.push_back({at, index, take});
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

// Decodes a run's differences into their places in the output; its codes
// were all decoded once already, so none fails.
template <bool TWO>
bool decodeRun(const Plan& p, const Run& run, uint16_t* out) {
    Reader r(p.data, p.end, 0, 0);
    Hot h = run.from;
    return decodeCodes<TWO, true>(p, r, h, out + run.first, run.first, run.count) == run.count;
}

// Every run on the lanes; false (with the output partly written) in the
// case that cannot happen, a run that decodes otherwise than it counted.
template <bool TWO>
bool decodeRuns(const Plan& p, const std::vector<Run>& runs, uint16_t* out) {
    std::atomic<bool> ok{true};
    auto body = [&](size_t i, unsigned) {
        if (!decodeRun<TWO>(p, runs[i], out)) ok.store(false, std::memory_order_relaxed);
    };
    try {
        WorkerPool::Shared().ForEach(runs.size(), WorkerPool::Shared().LanesFor(runs.size()), body);
    } catch (...) {
        // The pool could not start its loop; the runs decode here, and a
        // run's second decode writes what its first wrote.
        ok = true;
        for (size_t i = 0; i < runs.size(); ++i) body(i, 0);
    }
    return ok.load();
}

// One row from its differences, in place; prev null for an opening row.
template <int NS, int PRED>
inline void rebuildRow(uint16_t* cur, const uint16_t* prev, uint32_t X, uint16_t opening) {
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
template <int NS, int PRED>
void rebuildInOrder(LjpegSession& s) {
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

template <int NS>
void rebuildWithPredictor(LjpegSession& s) {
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
template <int NS>
bool rebuildOnLanes(LjpegSession& s, unsigned lanes) {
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
    WorkerPool::Shared().ForEach(pieces, WorkerPool::Shared().LanesFor(pieces), [&](size_t j, unsigned) {
        scanPiece(data, size, from[j], from[j + 1], scan[j]);
    });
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

template <bool TWO>
void decodeChunks(const Plan& p) {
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
    pool.ForEach(work.size(), pool.LanesFor(work.size()),
                 [&](size_t w, unsigned) { speculate<TWO>(p, work[w].first, work[w].second); });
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
    unsigned secondTable = 0;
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
        p.recordedCodes = std::max<uint32_t>(options.recordedCodes, 1);
        const uint64_t perChunk = total / p.count + kBatch;
        // A lane that never meets the next decodes further chunks; four
        // chunks' worth bounds its work.
        p.maxCodes = std::min(total + p.recordedCodes + 2 * kBatch, 4 * (perChunk + p.recordedCodes));
        // Records much past a chunk's own codes are not worth their memory.
        p.recordRoom = std::min<uint64_t>(p.recordedCodes, perChunk + kBatch);
        for (unsigned i = 1; i < p.count; ++i)
            for (unsigned t = 0; t < (two ? 2u : 1u); ++t)
                p.chunks[i].tracks[t].records.reset(new uint64_t[p.recordRoom]);
        if (two) decodeChunks<true>(p);
        else decodeChunks<false>(p);
        if (!follow(p, total, runs, secondTable)) return false;
    } catch (...) {
        return false;
    }
    // The output takes the true differences in their places; the samples are
    // then rebuilt over them.
    if (!(two ? decodeRuns<true>(p, runs, s.out) : decodeRuns<false>(p, runs, s.out))) return false;
    if (report) {
        report->onLanes = true;
        report->used = unsigned(runs.size());
        report->secondTable = secondTable;
    }
    const unsigned lanes = WorkerPool::Shared().LanesFor(size_t(s.Y));
    const bool onLanes =
        s.ss == 1 && lanes > 1 && (s.ns == 1 ? rebuildOnLanes<1>(s, lanes) : rebuildOnLanes<2>(s, lanes));
    if (!onLanes) {
        if (s.ns == 1) rebuildWithPredictor<1>(s);
        else rebuildWithPredictor<2>(s);
    }
    // Where the serial reader stops: the marker search goes on from there.
    s.in.setPos(p.end);
    return true;
}

} // namespace lumora
