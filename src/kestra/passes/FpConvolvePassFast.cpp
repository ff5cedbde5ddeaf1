// The convolution pass line by line: the input line (ends replicated) and
// the control values are gathered once into the caller's scratch, the dot
// products run as plain loops over 32-bit lanes that the compiler
// vectorises (with an AVX2 clone where the processor has it), and the
// results are finished and stored in one more loop. Sums wrap as unsigned
// 32-bit values, which gives the same bits as the reference's signed sums in
// any order of addition.
#include "FpConvolvePass.h"

#include "FpCloneTargets.h"
#include "FpGatedPieces.h"
#include "FpLaneStore.h"
#include "FpPictures.h"

#include <IntOps.h>
#include <WorkerPool.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace kestra {

namespace {

inline int32_t load16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

inline int32_t sampleAt(const uint8_t* p, int32_t bits) { return bits <= 8 ? *p : load16(p); }

// line[b][q] = S(p + q) of line b (at base + b x outer), q = 0 .. count - 1,
// for nb lines; `across` walks the lines innermost, for lines that lie
// closer together than their samples.
void gather(const uint8_t* base, FpPassSteps st, int32_t bits, int64_t validCount, int64_t p, int64_t count, int32_t nb,
            int64_t stride, int32_t* line, bool across) {
    auto index = [&](int64_t q) {
        const int64_t i = p + q;
        return i < 0 ? 0 : (i >= validCount ? validCount - 1 : i);
    };
    if (across) {
        for (int64_t q = 0; q < count; ++q) {
            const uint8_t* s = base + index(q) * st.inner;
            for (int32_t b = 0; b < nb; ++b) line[b * stride + q] = sampleAt(s + b * st.outer, bits);
        }
        return;
    }
    for (int32_t b = 0; b < nb; ++b) {
        const uint8_t* lineBase = base + b * st.outer;
        int32_t* out = line + b * stride;
        const int32_t first = sampleAt(lineBase, bits), last = sampleAt(lineBase + (validCount - 1) * st.inner, bits);
        int64_t q = 0;
        for (; q < count && p + q < 0; ++q) out[q] = first;
        int64_t end = validCount - p;
        if (end > count) end = count;
        if (q < end) {
            const uint8_t* s = lineBase + (p + q) * st.inner;
            if (bits <= 8 && st.inner == 1) {
                for (int64_t i = q; i < end; ++i) out[i] = s[i - q];
            } else if (bits > 8 && st.inner == 2) {
                for (int64_t i = q; i < end; ++i) out[i] = load16(s + 2 * (i - q));
            } else {
                for (int64_t i = q; i < end; ++i, s += st.inner) out[i] = sampleAt(s, bits);
            }
            q = end;
        }
        for (; q < count; ++q) out[q] = last;
    }
}

KESTRA_AVX2_CLONES void fixedKernel(const int32_t* line, const int32_t* K, int32_t T, int64_t count, uint32_t round,
                                    uint32_t* sums) {
    for (int64_t j = 0; j < count; ++j) sums[j] = round;
    for (int32_t m = 0; m < T; ++m) {
        const uint32_t k = uint32_t(K[m]);
        const int32_t* in = line + m;
        for (int64_t j = 0; j < count; ++j) sums[j] += k * uint32_t(in[j]);
    }
}

// The kernel length fixed at compile time: the dot product is unrolled.
template <int T>
void chosenKernelsT(const int32_t* line, const int32_t* const* kernels, const uint8_t* control, int64_t count,
                    uint32_t round, uint32_t* sums) {
    for (int64_t j = 0; j < count; ++j) {
        const int32_t* K = kernels[control[j]];
        const int32_t* in = line + j;
        uint32_t acc = round;
        for (int m = 0; m < T; ++m) acc += uint32_t(K[m]) * uint32_t(in[m]);
        sums[j] = acc;
    }
}

KESTRA_AVX2_CLONES void chosenKernels(const int32_t* line, const int32_t* const* kernels, const uint8_t* control,
                                      int32_t T, int64_t count, uint32_t round, uint32_t* sums) {
    for (int64_t j = 0; j < count; ++j) {
        const int32_t* K = kernels[control[j]];
        const int32_t* in = line + j;
        uint32_t acc = round;
        for (int32_t m = 0; m < T; ++m) acc += uint32_t(K[m]) * uint32_t(in[m]);
        sums[j] = acc;
    }
}

using ChosenFn = void (*)(const int32_t*, const int32_t* const*, const uint8_t*, int64_t, uint32_t, uint32_t*);

template <int... Ts> struct ChosenTable {
    // Entry t - 1 serves kernels of t taps.
    static ChosenFn get(int32_t T) {
        static constexpr ChosenFn table[] = {&chosenKernelsT<Ts>...};
        return T >= 1 && T <= int32_t(sizeof...(Ts)) ? table[T - 1] : nullptr;
    }
};
using Chosen = ChosenTable<1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25,
                           26, 27, 28, 29, 30, 31, 32, 33>;

struct Finish {
    unsigned shift;
    int32_t M;
    int32_t bits;
    int64_t twoT;
    const int32_t* const* pairs;
    int32_t fractionBits;
    int32_t pairRound;
};

inline void store(uint8_t* p, int32_t bits, int32_t v) {
    if (bits <= 8) {
        *p = uint8_t(v);
    } else {
        const uint16_t w = uint16_t(v);
        std::memcpy(p, &w, 2);
    }
}

inline int32_t finishSample(const Finish& f, uint32_t sum, int32_t control, const uint8_t* ref) {
    int32_t v = lumora::asr32(int32_t(sum), f.shift);
    v = v < 0 ? 0 : (v > f.M ? f.M : v);
    if (!ref) return v;
    const int32_t u = sampleAt(ref, f.bits);
    if (f.twoT > 0) {
        const int64_t d = v - u;
        if (std::llabs(d) < f.twoT) v = int32_t(u + (std::llabs(d) * d) / f.twoT);
    }
    if (f.pairs) {
        const int32_t* pr = f.pairs[control];
        const uint32_t mix = uint32_t(pr[0]) * uint32_t(v) + uint32_t(pr[1]) * uint32_t(u) + uint32_t(f.pairRound);
        v = lumora::asr32(int32_t(mix), unsigned(f.fractionBits));
        v = v < 0 ? 0 : (v > f.M ? f.M : v);
    }
    return v;
}

// Shifts, clamps, mixes in the reference and stores nb lines.
void finishLines(const Finish& f, const uint32_t* sums, int64_t count, int32_t nb, int64_t stride,
                 const uint8_t* control, const uint8_t* ref, FpPassSteps rs, uint8_t* out, FpPassSteps os,
                 bool across) {
    if (across) {
        for (int64_t j = 0; j < count; ++j)
            for (int32_t b = 0; b < nb; ++b)
                store(out + b * os.outer + j * os.inner, f.bits,
                      finishSample(f, sums[b * stride + j], control ? control[b * stride + j] : 0,
                                   ref ? ref + b * rs.outer + j * rs.inner : nullptr));
        return;
    }
    for (int32_t b = 0; b < nb; ++b) {
        const uint32_t* s = sums + b * stride;
        uint8_t* o = out + b * os.outer;
        if (!ref && f.bits > 8 && os.inner == 2) {
            for (int64_t j = 0; j < count; ++j) {
                int32_t v = lumora::asr32(int32_t(s[j]), f.shift);
                v = v < 0 ? 0 : (v > f.M ? f.M : v);
                const uint16_t w = uint16_t(v);
                std::memcpy(o + 2 * j, &w, 2);
            }
            continue;
        }
        for (int64_t j = 0; j < count; ++j)
            store(o + j * os.inner, f.bits,
                  finishSample(f, s[j], control ? control[b * stride + j] : 0,
                               ref ? ref + b * rs.outer + j * rs.inner : nullptr));
    }
}

} // namespace

namespace {

// What every line of one pass shares, worked out once.
struct PassPlan {
    Finish f;
    uint32_t round = 0;
    int32_t T = 0, h = 0, bi = 0, bc = 0;
    int64_t count = 0;
    PSFRect valid{}, start{}, lines{};
    FpPassSteps in{0, 0}, out{0, 0}, cs{0, 0}, rs{0, 0};
    const uint8_t* controlLine = nullptr;   // at the first output line
    const uint8_t* referenceLine = nullptr; // at the first output line
    ChosenFn chosen = nullptr;
    bool inAcross = false, outAcross = false, ctlAcross = false;
};

// Output lines [from, to) of the pass, in blocks of the scratch's lines. A
// line's samples depend on that line's inputs alone, so any cut of the lines
// into blocks gives the same bytes.
void RunLines(const FpPassArgs& a, const PassPlan& p, int32_t from, int32_t to, const FpPassScratch& scratch) {
    const int64_t skip = int64_t(from) - p.lines.y0;
    const uint8_t* inLine = static_cast<const uint8_t*>(a.input->data) + skip * p.in.outer;
    uint8_t* outLine = static_cast<uint8_t*>(a.output->data) + skip * p.out.outer;
    const uint8_t* controlLine = p.controlLine ? p.controlLine + skip * p.cs.outer : nullptr;
    const uint8_t* referenceLine = p.referenceLine ? p.referenceLine + skip * p.rs.outer : nullptr;
    const int64_t stride = scratch.capacity + scratch.taps;
    int32_t* line = scratch.line;
    uint32_t* sums = reinterpret_cast<uint32_t*>(scratch.sums);
    uint8_t* control = scratch.control;
    const int64_t count = p.count;
    const int32_t T = p.T;
    for (int32_t y = from; y < to;) {
        const int32_t n32 = int32_t(std::min<int64_t>(scratch.lines, int64_t(to) - y));
        gather(inLine, p.in, p.bi, int64_t(p.valid.x1) - p.valid.x0, int64_t(p.start.x0) - p.h - p.valid.x0,
               count + T - 1, n32, stride, line, p.inAcross);
        if (controlLine) {
            const int32_t bc = p.bc;
            if (p.ctlAcross) {
                for (int64_t j = 0; j < count; ++j)
                    for (int32_t b = 0; b < n32; ++b) {
                        const uint8_t* c = controlLine + b * p.cs.outer + j * p.cs.inner;
                        control[b * stride + j] = bc <= 8 ? *c : uint8_t(load16(c) >> (bc - 8));
                    }
            } else {
                for (int32_t b = 0; b < n32; ++b) {
                    const uint8_t* c = controlLine + b * p.cs.outer;
                    uint8_t* to8 = control + b * stride;
                    if (bc <= 8) {
                        for (int64_t j = 0; j < count; ++j, c += p.cs.inner) to8[j] = *c;
                    } else {
                        for (int64_t j = 0; j < count; ++j, c += p.cs.inner) to8[j] = uint8_t(load16(c) >> (bc - 8));
                    }
                }
            }
        }
        for (int32_t b = 0; b < n32; ++b) {
            if (controlLine) {
                if (p.chosen)
                    p.chosen(line + b * stride, a.kernels, control + b * stride, count, p.round, sums + b * stride);
                else
                    chosenKernels(line + b * stride, a.kernels, control + b * stride, T, count, p.round,
                                  sums + b * stride);
            } else {
                fixedKernel(line + b * stride, a.kernels[0], T, count, p.round, sums + b * stride);
            }
        }
        finishLines(p.f, sums, count, n32, stride, controlLine ? control : nullptr, referenceLine, p.rs, outLine, p.out,
                    p.outAcross);
        y += n32;
        inLine += n32 * p.in.outer;
        outLine += n32 * p.out.outer;
        if (controlLine) controlLine += n32 * p.cs.outer;
        if (referenceLine) referenceLine += n32 * p.rs.outer;
    }
}

// Work memory like the caller's, for one more lane. Every entry a block
// reads is written for it first, so memory kept from an earlier pass serves
// as it is.
struct LaneScratch {
    std::unique_ptr<int32_t[]> line, sums;
    std::unique_ptr<uint8_t[]> control;
    int64_t size = 0;
    FpPassScratch scratch{};
    bool Make(const FpPassScratch& like) {
        const int64_t need = (like.capacity + like.taps) * like.lines;
        if (need > size) {
            size = 0;
            line.reset(new (std::nothrow) int32_t[size_t(need)]);
            sums.reset(new (std::nothrow) int32_t[size_t(need)]);
            control.reset(new (std::nothrow) uint8_t[size_t(need)]);
            if (!line || !sums || !control) return false;
            size = need;
        }
        scratch = FpPassScratch{line.get(), sums.get(), control.get(), like.capacity, like.taps, like.lines};
        return true;
    }
};

// Lane memory larger than this (lines of a very wide picture) is not kept.
constexpr int64_t kKeptScratchBytes = int64_t(8) << 20;

FpLaneStore<LaneScratch>& KeptScratch() {
    static FpLaneStore<LaneScratch> store;
    return store;
}

} // namespace

FpStatus FpConvolvePass(const FpPassArgs& a) {
    const PSFRect samples = FpOrientedRect(a.outputSamples, a.outputFlag);
    const int64_t count = int64_t(samples.x1) - samples.x0;
    const int32_t T = a.taps;
    if (!a.scratch || a.scratch->capacity < count || a.scratch->taps < T || a.scratch->lines < 1 || T < 1)
        return FpConvolvePassReference(a);

    PassPlan p;
    p.T = T;
    p.count = count;
    p.bi = FpSampleBits(a.input->sampleType);
    const int32_t bo = FpSampleBits(a.output->sampleType);
    const int32_t s = p.bi - bo + a.fractionBits;
    p.f.shift = s >= 1 ? unsigned(s) : 0;
    p.round = s >= 1 ? uint32_t(1) << (s - 1) : 0;
    p.f.M = (1 << bo) - 1;
    p.f.bits = bo;
    p.f.twoT = 2 * (int64_t(a.threshold) << (bo - 8));
    p.f.pairs = a.pairs;
    p.f.fractionBits = a.fractionBits;
    p.f.pairRound = a.fractionBits >= 1 ? 1 << (a.fractionBits - 1) : 0;
    p.h = (T - 1) / 2;

    p.valid = FpOrientedRect(a.inputValid, a.inputFlag);
    p.start = FpOrientedRect(a.inputStart, a.inputFlag);
    p.lines = FpOrientedRect(a.outputLines, a.outputFlag);
    p.in = FpOrientedSteps(*a.input, a.inputFlag);
    p.out = FpOrientedSteps(*a.output, a.outputFlag);

    if (a.control) {
        p.bc = FpSampleBits(a.control->sampleType);
        p.cs = FpOrientedSteps(*a.control, a.controlFlag);
        const PSFRect buf = FpOrientedRect(a.controlBuffer, a.controlFlag),
                      st = FpOrientedRect(a.controlStart, a.controlFlag);
        p.controlLine = static_cast<const uint8_t*>(a.control->data) + int64_t(st.y0 - buf.y0) * p.cs.outer +
                        int64_t(st.x0 - buf.x0) * p.cs.inner;
    }
    if (a.reference) {
        if (a.reference->sampleType != a.output->sampleType) return FpReferenceType;
        p.rs = FpOrientedSteps(*a.reference, a.outputFlag);
        const PSFRect buf = FpOrientedRect(a.referenceBuffer, a.outputFlag),
                      st = FpOrientedRect(a.referenceStart, a.outputFlag);
        p.referenceLine = static_cast<const uint8_t*>(a.reference->data) + int64_t(st.y0 - buf.y0) * p.rs.outer +
                          int64_t(st.x0 - buf.x0) * p.rs.inner;
    }
    p.chosen = Chosen::get(T);
    // Lines that lie closer together than their samples (a column-wise
    // group over interleaved or row-major data) are walked across, a block
    // of lines at a time, so that each cache line serves several of them.
    auto across = [](FpPassSteps st) { return std::llabs(st.outer) < std::llabs(st.inner); };
    p.inAcross = across(p.in);
    p.outAcross = across(p.out);
    p.ctlAcross = p.controlLine && across(p.cs);

    // Where the progress reports fall: the reference reports after the same
    // lines, its blocks ending at most one line after each report, so the
    // output holds exactly the lines up to that block's end when a report
    // answers cancel.
    const int32_t L = p.lines.y1 - p.lines.y0;
    int32_t n = int32_t(22.0 - L * 0.002);
    n = n < 1 ? 1 : (n > 25 ? 25 : n);
    const int32_t every = int32_t((int64_t(n) * L) / 100);
    struct Report {
        int32_t line, end;
    };
    std::vector<Report> reports;
    // A report that calls nothing needs no gate.
    if (a.progress) {
        int32_t countdown = every;
        for (int32_t y = p.lines.y0; y < p.lines.y1;) {
            int64_t nb = std::min<int64_t>({a.scratch->lines, int64_t(p.lines.y1) - y, int64_t(countdown) + 2});
            if (nb < 1) nb = 1;
            const int32_t end = y + int32_t(nb);
            for (; y < end; ++y) {
                if (countdown < 0) {
                    reports.push_back({y, end});
                    countdown = every;
                } else {
                    --countdown;
                }
            }
        }
    }

    // Pieces of up to a scratch block of lines, cut at every report's block
    // end, on every lane of the worker pool, each lane with work memory of
    // its own; the reports come from this thread.
    const int32_t chunk = a.scratch->lines;
    std::vector<int32_t> pieceStarts; // and the pass's end after them
    std::vector<int64_t> gates;
    pieceStarts.reserve(size_t(L / chunk) + reports.size() + 2);
    gates.reserve(reports.size());
    {
        int32_t from = p.lines.y0;
        for (size_t r = 0; r <= reports.size(); ++r) {
            const int32_t to = r < reports.size() ? reports[r].end : p.lines.y1;
            for (; from < to; from = int32_t(std::min<int64_t>(to, int64_t(from) + chunk))) pieceStarts.push_back(from);
            if (r < reports.size()) gates.push_back(int64_t(pieceStarts.size()));
        }
        pieceStarts.push_back(p.lines.y1);
    }
    const int64_t pieces = int64_t(pieceStarts.size()) - 1;
    lumora::WorkerPool& pool = lumora::WorkerPool::Shared();
    const unsigned wanted = pool.LanesFor(size_t(std::max<int64_t>(pieces, 1)));
    FpLaneStore<LaneScratch>& store = KeptScratch();
    std::vector<std::unique_ptr<LaneScratch>> lanes;
    struct GiveBack {
        std::vector<std::unique_ptr<LaneScratch>>& lanes;
        FpLaneStore<LaneScratch>& store;
        ~GiveBack() {
            const size_t keep = lumora::WorkerPool::Shared().Lanes();
            for (auto& lane : lanes)
                if (lane->size * 9 <= kKeptScratchBytes) store.Give(std::move(lane), keep);
        }
    } giveBack{lanes, store};
    for (unsigned i = 1; i < wanted; ++i) {
        std::unique_ptr<LaneScratch> lane = store.Take();
        if (!lane) lane.reset(new (std::nothrow) LaneScratch);
        if (!lane || !lane->Make(*a.scratch)) break;
        lanes.push_back(std::move(lane));
    }
    FpGatedPieces run;
    run.pieces = pieces;
    run.gates = gates.data();
    run.gateCount = gates.size();
    run.work = [&](int64_t i, unsigned lane) {
        RunLines(a, p, pieceStarts[size_t(i)], pieceStarts[size_t(i) + 1],
                 lane == 0 ? *a.scratch : lanes[lane - 1]->scratch);
    };
    run.report = [&](size_t k) -> FpStatus {
        return a.progress(int32_t((int64_t(reports[k].line - p.lines.y0) * 100) / L), a.progressContext);
    };
    // A piece's samples, line by line, for the pieces that run ahead of a
    // report.
    const int32_t sampleBytes = p.f.bits <= 8 ? 1 : 2;
    auto linesOf = [&](int64_t i, auto&& copy) {
        const int32_t y0 = pieceStarts[size_t(i)];
        for (int32_t y = y0; y < pieceStarts[size_t(i) + 1]; ++y)
            copy(static_cast<uint8_t*>(a.output->data) + (int64_t(y) - p.lines.y0) * p.out.outer,
                 (int64_t(y) - y0) * count * sampleBytes);
    };
    run.savedBytes = int64_t(chunk) * count * 2;
    run.save = [&](int64_t i, uint8_t* to) {
        linesOf(i, [&](uint8_t* line, int64_t at) { FpSaveSamples(line, p.out.inner, count, sampleBytes, to + at); });
    };
    run.restore = [&](int64_t i, const uint8_t* from) {
        linesOf(i,
                [&](uint8_t* line, int64_t at) { FpRestoreSamples(line, p.out.inner, count, sampleBytes, from + at); });
    };
    return FpRunGatedPieces(run, unsigned(lanes.size()) + 1);
}

} // namespace kestra
