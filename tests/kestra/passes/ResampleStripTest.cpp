// The resampling strip: the pass (ring and gathered versions), edge modes,
// exact results with a linear interpolator, strips against whole pictures,
// and strong reductions through several stages.
#include "FpContext.h"
#include "FpFilterRecord.h"
#include "FpResamplePass.h"
#include "FpScaleStrip.h"
#include "PsfFilterRecord.h"
#include "ResampleTestSupport.h"
#include "WorkerPool.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>

using namespace kestra;

namespace kestratest {
namespace {

// Positions are 16.16 fixed point and the index is the floor: -100 lies just below sample 0 and
// gives -1. The phase is not the fraction cut to six bits. 1000 is short of one phase step of 1024
// yet must give phase 1, and the halves differ by sign: 98304 (1.5) gives 32, while -98304 (-1.5)
// gives index -2 and phase 31.
TEST(ResamplePass, IndexAndPhaseOfAPosition) {
    struct Case {
        // 64 bits wide because the last case, 40000 * 65536 = 2621440000, no longer fits an int32.
        int64_t p;
        int64_t index;
        int32_t phase;
    } cases[] = {{-100, -1, 63},           {98304, 1, 32},   {0, 0, 0},
                 {65536 * 3 + 1000, 3, 1}, {-98304, -2, 31}, {int64_t(40000) * 65536, 40000, 0}};
    for (const Case& c : cases) {
        int64_t i;
        int32_t phase;
        // Six phase bits, so the phase runs from 0 to 63, matching the 64 kernels the pass tests
        // build.
        FpPositionIndex(c.p, 6, i, phase);
        EXPECT_EQ(i, c.index) << c.p;
        EXPECT_EQ(phase, c.phase) << c.p;
    }
}

// A pass over random lines in both implementations.
struct PassRun {
    // Owns the bytes the pass wrote into, including those it left as they were.
    std::vector<uint8_t> output;
    // Percents in the order they were reported, so two runs can be compared report by report.
    std::vector<int32_t> reports;
    FpStatus status;
};

// The context must be the vector that takes the percents. It returns FpOk each time, so a pass run
// with it is not cancelled from here.
FpStatus recordReport(int32_t percent, void* context) {
    static_cast<std::vector<int32_t>*>(context)->push_back(percent);
    return FpOk;
}

// Runs one implementation on its own copy of the output. outBytes comes by value, so the reference
// and the fast pass start from the same earlier contents and samples that neither writes still
// compare equal. makeOut then lays the picture over that copy, and edges may be null.
PassRun runPass(FpResampleFunction pass, const FpPassTable& t, const PSFPicture& in, const PSFRect& inRange,
                const std::function<PSFPicture(uint8_t*)>& makeOut, const PSFRect& outRect,
                std::vector<uint8_t> outBytes, int32_t T, const std::vector<int32_t>& kernels,
                const FpEdgeRecord* edges) {
    PassRun r;
    // The bytes must be moved in before makeOut runs, since the picture keeps a pointer into
    // r.output's buffer.
    r.output = std::move(outBytes);
    const PSFPicture out = makeOut(r.output.data());
    // One entry per tap, as the ring holds the T samples under the kernel.
    std::vector<int32_t> ring(static_cast<size_t>(T));
    FpResampleArgs a{};
    a.pass = &t;
    a.input = &in;
    a.inputRange = inRange;
    a.output = &out;
    a.outputRect = outRect;
    a.taps = T;
    a.phaseBits = 6;
    // Nine fraction bits make 512 the weight of one: a kernel whose taps sum to 512 keeps a flat
    // line's level.
    a.fractionBits = 9;
    a.kernels = kernels.data();
    a.ring = ring.data();
    a.edges = edges;
    a.progress = recordReport;
    a.progressContext = &r.reports;
    r.status = pass(a);
    return r;
}

// On one lane of the worker pool and on several: the lines between two
// progress reports are spread over the lanes.
TEST(ResamplePass, FastEqualsReferenceOnRandomLines) {
    for (unsigned lanes : {1u, 4u}) {
        lumora::WorkerPool::Shared().SetLanes(lanes);
        // Seeded inside the lane loop, so both lane counts run the same 400 rounds and a failing
        // round number means the same data on either. Adding or moving a call to uni changes the
        // data of what follows it.
        std::mt19937 rng(2804);
        auto uni = [&](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); };
        for (int round = 0; round < 400; ++round) {
            SCOPED_TRACE(testing::Message() << "round " << round << ", " << lanes << " lanes");
            const int32_t T = std::vector<int32_t>{1, 4, 5, 8, 16, 32}[size_t(uni(0, 5))];
            const int32_t type = std::vector<int32_t>{PSFSample8, PSFSample12in16, PSFSample16b}[size_t(uni(0, 2))];
            const int32_t bytes = type == PSFSample8 ? 1 : 2, largest = type == PSFSample8 ? 255
                                                                        : type == 10       ? 4095
                                                                                           : 65535;
            // Some runs with more lines than one block of lines read together.
            const int32_t planes = uni(1, 3), lines = uni(0, 3) ? uni(1, 6) : uni(15, 40), inLen = uni(1, 70),
                          outLen = uni(1, 90);
            FpPassTable t{};
            t.inputColumns = uint8_t(uni(0, 1));
            t.outputColumns = uint8_t(uni(0, 1));
            const double step = std::vector<double>{0.3, 0.5, 1.0, 1.7, 2.0, 3.3, 7.0}[size_t(uni(0, 6))];
            // The step along a line in 1/65536 of a sample, half the time negative, so lines are
            // read backwards as well.
            t.a0 = int32_t(step * 65536) * (uni(0, 1) ? -1 : 1);
            t.a1 = uni(-70000, 70000);
            // Starts from 20 samples before position 0 to 40 after it. With lines as short as one
            // sample, many positions fall outside the input and exercise the edge modes.
            t.a2 = uni(-20 * 65536, 40 * 65536);
            std::vector<int32_t> kernels(size_t(64 * 2 * T));
            // Taps over the whole 16-bit range make sums that wrap.
            const bool extreme = uni(0, 2) == 0;
            // Each of the 64 phases takes 2 * T entries, its taps stored twice in a row. T entries
            // read from an offset of 0 to T are then the same taps rotated, which suits a ring
            // whose oldest sample can be at any place.
            for (int32_t v = 0; v < 64; ++v)
                for (int32_t m = 0; m < T; ++m)
                    kernels[size_t(v * 2 * T + m)] = kernels[size_t(v * 2 * T + T + m)] =
                        extreme ? uni(-32768, 32767) : uni(-300, 700);
            // Input: lines of inLen samples from position in0 on.
            const int32_t in0 = uni(-3, 5);
            // Width and height swap when the lines are columns: 6 lines of 70 samples make a
            // picture 6 wide and 70 high.
            const int32_t inW = t.inputColumns ? lines : inLen, inH = t.inputColumns ? inLen : lines;
            std::vector<uint8_t> inBytes(size_t(inW * inH * planes * bytes));
            for (size_t i = 0; i < inBytes.size(); ++i) inBytes[i] = uint8_t(uni(0, 255));
            // The odd bytes are the high ones of little-endian samples. Limiting them to largest
            // >> 8 keeps samples in range: for 12 bits that is 15, and 15 * 256 + 255 = 4095.
            if (bytes == 2)
                for (size_t i = 1; i < inBytes.size(); i += 2) inBytes[i] = uint8_t(uni(0, largest >> 8));
            const PSFPicture in =
                interleaved(inBytes.data(), planes, bytes, inW, inH, PSFRect{0, 0, inW, inH}, inW, inH);
            // The picture's own rectangle starts at 0 but the range starts at in0, so the two
            // origins differ by -3 to 5 samples along a line.
            const PSFRect inRange =
                t.inputColumns ? PSFRect{0, in0, lines, in0 + inLen} : PSFRect{in0, 0, in0 + inLen, lines};
            // ox0 runs along a line and oy0 across the lines whichever way the output lies, so the
            // two change places in the rectangle when the output lines are columns.
            const int32_t ox0 = uni(-2, 4), oy0 = uni(0, 3);
            const int32_t outW = t.outputColumns ? lines : outLen, outH = t.outputColumns ? outLen : lines;
            const PSFRect outRect = t.outputColumns ? PSFRect{oy0, ox0, oy0 + lines, ox0 + outLen}
                                                    : PSFRect{ox0, oy0, ox0 + outLen, oy0 + lines};
            // Called once for each run, on that run's buffer. The sample type is set afterwards
            // because interleaved is given only the byte count, which is 2 for both the 12-bit and
            // the 16-bit type.
            auto out = [&](uint8_t* data) {
                PSFPicture p = interleaved(data, planes, bytes, outW, outH, outRect, outW, outH);
                for (int32_t i = 0; i < planes; ++i) p.planes[i].sampleType = type;
                return p;
            };
            std::vector<uint8_t> outBytes(size_t(outW * outH * planes * bytes));
            // Random bytes rather than zeros, so a sample that one version writes and the other
            // leaves alone is very likely to show.
            for (auto& b : outBytes) b = uint8_t(uni(0, 255));
            std::vector<FpEdgeRecord> edges(static_cast<size_t>(planes));
            // Fill values go up to 70000, beyond the largest sample of each type, so the two
            // versions must also agree on how a fill is limited.
            for (auto& e : edges) e = FpEdgeRecord{uni(0, 2), uni(0, 70000)};
            // About one round in five passes no edge records at all.
            const FpEdgeRecord* e = uni(0, 4) ? edges.data() : nullptr;
            // The reference runs again for each lane count and is what the fast pass is measured
            // against, on identical arguments.
            const PassRun ref = runPass(FpResamplePassReference, t, in, inRange, out, outRect, outBytes, T, kernels, e);
            const PassRun fast = runPass(FpResamplePass, t, in, inRange, out, outRect, outBytes, T, kernels, e);
            ASSERT_EQ(ref.status, FpOk);
            ASSERT_EQ(fast.status, FpOk);
            ASSERT_EQ(ref.output, fast.output);
            // Percents must match in number, value and order, not just the final one.
            ASSERT_EQ(ref.reports, fast.reports);
        }
    }
    lumora::WorkerPool::Shared().SetLanes(lumora::ProcessorCount());
}

// Passes long enough for the lanes to run ahead of the progress reports, on
// 1, 4 and 8 lanes against the ring version: the same reports and bytes,
// also when a report cancels (its context counts down to the cancel) or a
// plane the pass cannot write stops it.
struct CancelCount {
    std::vector<int32_t> reports;
    // Reports still to come up to and including the one that cancels: 3 cancels at the third.
    // Starting from 0 the first report takes it to -1, so it never meets 0 and the pass runs on.
    int32_t left;
};

// Records the percent before deciding, so the report that cancels is in the list too.
FpStatus cancelAtCount(int32_t percent, void* context) {
    auto* c = static_cast<CancelCount*>(context);
    c->reports.push_back(percent);
    return --c->left == 0 ? FpCancelled : FpOk;
}

TEST(ResamplePass, LanesRunAheadOfReportsAndCancelAsOneLane) {
    struct Case {
        const char* what;
        bool inColumns, outColumns;
        // cancelAt counts reports from 1. 0 means no cancel, and -1 stands for the last report,
        // whose number is found by a trial run below.
        int32_t lines, inLen, outLen, planes, bytes, edge, cancelAt;
        // Gives the last plane a sample type the pass refuses. The planes before it are good, so
        // their reports and bytes still have to match.
        bool badPlane;
    } cases[] = {
        {"columns gathered in blocks", true, true, 700, 40, 33, 3, 2, FpEdgeRepeat, 3, false},
        {"rows one line to a piece", false, false, 300, 501, 257, 3, 2, FpEdgeKeep, 3, false},
        {"rows into columns, 8 bits, filled", false, true, 257, 65, 91, 2, 1, FpEdgeFill, 1, false},
        {"cancel at the last report", true, false, 400, 31, 17, 1, 2, FpEdgeRepeat, -1, false},
        {"no cancel", true, true, 999, 9, 1, 3, 1, FpEdgeKeep, 0, false},
        {"a strip of one line", false, false, 1, 3001, 2999, 3, 2, FpEdgeRepeat, 0, false},
        {"a plane without a type the pass writes", false, false, 200, 77, 55, 3, 2, FpEdgeRepeat, 0, true},
        {"cancel before a plane without a type", false, false, 200, 77, 55, 3, 2, FpEdgeRepeat, 2, true},
    };
    std::mt19937 rng(41);
    for (const Case& c : cases) {
        const int32_t T = 8;
        FpPassTable t{};
        t.inputColumns = c.inColumns;
        t.outputColumns = c.outColumns;
        // About 0.37 of a sample for each output sample. With a start three samples before the
        // input, the first positions of a line with no other shift need the edge mode.
        t.a0 = int32_t(0.37 * 65536);
        t.a1 = 4099;
        t.a2 = -3 * 65536;
        std::vector<int32_t> kernels(size_t(64 * 2 * T));
        // Taps from -300 to 699 average about 200, so eight of them sum to about 1600, some three
        // times the 512 that means one. Bright samples therefore go past the sample range and the
        // limiting of results is compared as well.
        for (size_t v = 0; v < 64; ++v)
            for (size_t m = 0; m < size_t(T); ++m)
                kernels[v * 2 * T + m] = kernels[v * 2 * T + T + m] = int32_t(rng() % 1000) - 300;
        const int32_t inW = c.inColumns ? c.lines : c.inLen, inH = c.inColumns ? c.inLen : c.lines;
        std::vector<uint8_t> inBytes(size_t(inW) * inH * c.planes * c.bytes);
        for (auto& b : inBytes) b = uint8_t(rng());
        const PSFPicture in =
            interleaved(inBytes.data(), c.planes, c.bytes, inW, inH, PSFRect{0, 0, inW, inH}, inW, inH);
        const PSFRect inRange = c.inColumns ? PSFRect{0, 0, c.lines, c.inLen} : PSFRect{0, 0, c.inLen, c.lines};
        const int32_t outW = c.outColumns ? c.lines : c.outLen, outH = c.outColumns ? c.outLen : c.lines;
        const PSFRect outRect = c.outColumns ? PSFRect{0, 0, c.lines, c.outLen} : PSFRect{0, 0, c.outLen, c.lines};
        // Kept unchanged as the common starting picture. After a cancel the untouched part must
        // still hold these bytes, so a lane that ran ahead must leave no trace.
        std::vector<uint8_t> start(size_t(outW) * outH * c.planes * c.bytes);
        for (auto& b : start) b = uint8_t(rng());
        std::vector<FpEdgeRecord> edges(size_t(c.planes), FpEdgeRecord{c.edge, 77});
        // Runs one implementation on a fresh copy of start and returns its status with the bytes.
        // The caller supplies the count, since it is used up by a run and cannot serve a second
        // one.
        auto run = [&](FpResampleFunction pass, CancelCount& count) {
            std::vector<uint8_t> out = start;
            PSFPicture o = interleaved(out.data(), c.planes, c.bytes, outW, outH, outRect, outW, outH);
            // Set after the picture is built and on this run's record only. In the last case a
            // cancel at the second report must win over this plane, so the plane may be refused
            // only when its turn comes.
            if (c.badPlane) o.planes[c.planes - 1].sampleType = PSFSample16;
            std::vector<int32_t> ring(size_t(T), 0);
            FpResampleArgs a{};
            a.pass = &t;
            a.input = &in;
            a.inputRange = inRange;
            a.output = &o;
            a.outputRect = outRect;
            a.taps = T;
            a.phaseBits = 6;
            a.fractionBits = 9;
            a.kernels = kernels.data();
            a.ring = ring.data();
            a.edges = edges.data();
            a.progress = cancelAtCount;
            a.progressContext = &count;
            const FpStatus st = pass(a);
            return std::make_pair(st, out);
        };
        // -1: at the last report of a pass that runs to its end.
        int32_t cancelAt = c.cancelAt;
        // A trial run of the reference with a count of 0, which does not cancel, shows how many
        // reports there are. If it makes 12, cancelAt becomes 12 and the cancel arrives with the
        // last one.
        if (cancelAt < 0) {
            CancelCount all{{}, 0};
            run(FpResamplePassReference, all);
            cancelAt = int32_t(all.reports.size());
            ASSERT_GT(cancelAt, 1) << c.what;
        }
        CancelCount refCount{{}, cancelAt};
        const auto ref = run(FpResamplePassReference, refCount);
        // Guards the test itself: had the pass made fewer reports than cancelAt, the case would
        // compare two runs that were never cancelled.
        if (cancelAt > 0) {
            EXPECT_EQ(ref.first, FpCancelled) << c.what;
        }
        if (c.badPlane && c.cancelAt == 0) {
            EXPECT_EQ(ref.first, FpBadPlaneBuffers) << c.what;
        }
        // One lane is included because the fast pass is a different implementation from the ring
        // version even without other lanes.
        for (unsigned lanes : {1u, 4u, 8u}) {
            lumora::WorkerPool::Shared().SetLanes(lanes);
            CancelCount count{{}, cancelAt};
            const auto fast = run(FpResamplePass, count);
            EXPECT_EQ(fast.first, ref.first) << c.what << ", " << lanes << " lanes";
            EXPECT_EQ(count.reports, refCount.reports) << c.what << ", " << lanes << " lanes";
            // Compared with == inside EXPECT_TRUE, so a failure prints the case and lane count
            // instead of two long byte lists.
            EXPECT_TRUE(fast.second == ref.second) << c.what << ", " << lanes << " lanes";
        }
    }
    // The pool is shared by the whole program, so later tests would otherwise run on the 8 lanes
    // set last.
    lumora::WorkerPool::Shared().SetLanes(lumora::ProcessorCount());
}

// Both directions visit the same positions in opposite order, so they need the same kernels and
// rounding, and the outputs must be exact mirror images.
TEST(ResamplePass, BackwardStepMirrorsTheForwardOne) {
    const int32_t n = 40, T = 4;
    std::vector<uint8_t> line(n);
    for (int32_t i = 0; i < n; ++i) line[size_t(i)] = uint8_t(i * 5 + (i % 3) * 17);
    const PSFPicture in = interleaved(line.data(), 1, 1, n, 1, PSFRect{0, 0, n, 1}, n, 1);
    std::vector<int32_t> kernels(size_t(64 * 2 * T));
    // Linear interpolation on taps 1 and 2, with weights that sum to 512. Phase 32 gives 256 and
    // 256, the mean of two neighbours; phase 0 gives 512 and 0, the sample itself.
    for (int32_t v = 0; v < 64; ++v)
        for (int32_t m = 0; m < T; ++m) {
            const int32_t k = m == 1 ? (64 - v) * 8 : m == 2 ? v * 8 : 0;
            kernels[size_t(v * 2 * T + m)] = kernels[size_t(v * 2 * T + T + m)] = k;
        }
    const int32_t outLen = 25;
    auto out = [&](uint8_t* data) { return interleaved(data, 1, 1, outLen, 1, PSFRect{0, 0, outLen, 1}, outLen, 1); };
    FpPassTable forward{}, backward{};
    // Forward sample x reads at 1.5 + 1.5 * x, from 1.5 up to 37.5. Four taps around these reach
    // samples 0 to 39, just inside the 40 samples, so no edge handling takes part.
    forward.a0 = int32_t(1.5 * 65536);
    forward.a2 = 3 * 32768;
    // Sample x of the backward line reads where forward sample 24 - x reads.
    backward.a0 = -forward.a0;
    // 1.5 + 24 * 1.5 = 37.5, the position of the last forward sample.
    backward.a2 = forward.a2 + 24 * forward.a0;
    for (FpResampleFunction pass : {FpResamplePassReference, FpResamplePass}) {
        const std::vector<uint8_t> zeros(outLen, 0);
        const PassRun f =
            runPass(pass, forward, in, in.rect, out, PSFRect{0, 0, outLen, 1}, zeros, T, kernels, nullptr);
        const PassRun b =
            runPass(pass, backward, in, in.rect, out, PSFRect{0, 0, outLen, 1}, zeros, T, kernels, nullptr);
        std::vector<uint8_t> reversed(f.output.rbegin(), f.output.rend());
        EXPECT_EQ(b.output, reversed);
    }
}

// The tests from here on go through the PSF calls on a whole filter rather than calling a pass
// directly.
class ResampleStrip : public KestraTest {
protected:
    // Sets a plain scale with no rotation and returns the same handle, so it can wrap the call
    // that makes the filter. It may be called again on a filter to give it another scale.
    PSFFilter setUp(PSFFilter f, double sx, double sy, double ox = 0, double oy = 0) {
        const double m[4] = {sx, 0, 0, sy}, o[2] = {ox, oy};
        EXPECT_EQ(PSFAffineSetup(f, m, o), PSFSuccess);
        return f;
    }
    // The plug-in's mapping: the picture's edges meet.
    PSFFilter setUpEdgesMeet(PSFFilter f, double s) { return setUp(f, s, s, (s - 1) / 2, (s - 1) / 2); }
};

// Random samples over the full range of the depth. The same seed and sizes give the same picture,
// whatever ran before.
Samples pattern(int32_t w, int32_t h, int32_t planes, int32_t bytes, uint32_t seed) {
    Samples s(w, h, planes, bytes);
    std::mt19937 rng(seed);
    const int32_t top = bytes == 1 ? 255 : 65535;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            for (int32_t p = 0; p < planes; ++p) s.set(x, y, p, int32_t(rng() % uint32_t(top + 1)));
    return s;
}

TEST_F(ResampleStrip, LinearInterpolatorIsExact) {
    for (int32_t bytes : {1, 2}) {
        SCOPED_TRACE(bytes);
        Samples src = pattern(13, 9, 3, bytes, 7);
        PSFFilter f = makeLinearResampler(caller_);
        setUp(f, 0.5, 0.5);
        // Half of 13 by 9 rounded up: the last output sample, 6, reads source column 12, the last
        // one. Each output falls exactly on a source sample, so nothing is interpolated.
        Samples half(7, 5, 3, bytes);
        ASSERT_EQ(scaleWhole(f, src, half), PSFSuccess);
        for (int32_t y = 0; y < 5; ++y)
            for (int32_t x = 0; x < 7; ++x)
                for (int32_t p = 0; p < 3; ++p) ASSERT_EQ(half.get(x, y, p), src.get(2 * x, 2 * y, p)) << x << "," << y;

        setUp(f, 2, 2);
        Samples twice(26, 18, 3, bytes);
        ASSERT_EQ(scaleWhole(f, src, twice), PSFSuccess);
        // Rows first: even positions are samples, odd ones the rounded mean,
        // the last sample repeated past the edge; then the same down.
        auto rowValue = [&](int32_t x, int32_t y, int32_t p) {
            const int32_t a = src.get(x / 2, y, p);
            if (x % 2 == 0) return a;
            // Output 25 lies between source samples 12 and 13; 13 does not exist, so 12 is taken
            // twice.
            const int32_t b = src.get(std::min(x / 2 + 1, 12), y, p);
            return (a + b + 1) >> 1;
        };
        for (int32_t y = 0; y < 18; ++y)
            for (int32_t x = 0; x < 26; ++x)
                for (int32_t p = 0; p < 3; ++p) {
                    const int32_t a = rowValue(x, y / 2, p);
                    // Rounding happens after each direction, so the order matters. For the block
                    // 0, 1 over 0, 0 the row means are 1 and 0 and the result is 1, where rounding
                    // the mean of all four once would give 0.
                    const int32_t want = y % 2 == 0 ? a : (a + rowValue(x, std::min(y / 2 + 1, 8), p) + 1) >> 1;
                    ASSERT_EQ(twice.get(x, y, p), want) << x << "," << y;
                }
        PSFFreeFilter(f);
    }
}

TEST_F(ResampleStrip, LinesWiderThanSixteenBitPositions) {
    // Positions past 32767 samples no longer wrap in 16.16.
    Samples src(70000, 2, 1, 1);
    // A position off by 65536 samples, the span of 16.16 in 32 bits, would go unnoticed in row 1,
    // which repeats every 256 samples. In row 0 the term x / 251 differs by 261 or 262 over that
    // distance, so the value changes by 5 or 6.
    for (int32_t x = 0; x < 70000; ++x) src.set(x, 0, 0, (x * 7 + x / 251) & 0xFF), src.set(x, 1, 0, x & 0xFF);
    PSFFilter f = setUp(makeLinearResampler(caller_), 0.5, 1);
    Samples dst(35000, 2, 1, 1);
    ASSERT_EQ(scaleWhole(f, src, dst), PSFSuccess);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 35000; ++x) ASSERT_EQ(dst.get(x, y), src.get(2 * x, y)) << x;
    PSFFreeFilter(f);
}

TEST_F(ResampleStrip, ReductionEqualsAPlainDotProduct) {
    // 16-bit samples above 32767 through 32 taps with negative lobes.
    Samples src = pattern(50, 40, 1, 2, 11);
    // Brings the samples to 30000 through 64999, so most have the top bit set and would turn
    // negative if read as signed 16-bit values.
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 50; ++x) src.set(x, y, 0, 30000 + src.get(x, y) % 35000);
    PSFFilter f = makeLongResampler(caller_);
    setUp(f, 0.5, 0.5);
    Samples dst(25, 20, 1, 2);
    ASSERT_EQ(scaleWhole(f, src, dst), PSFSuccess);
    // One output sample computed directly: tap 15 sits on sample i, and clamping the index repeats
    // the end samples. 256 is half of 512, so the shift by 9 rounds to nearest, and 64 bits hold
    // the sum without overflow.
    auto dot = [](auto sample, int32_t i, int32_t n) {
        int64_t acc = 256;
        for (int32_t t = 0; t < 32; ++t) acc += int64_t(sample(std::clamp(i - 15 + t, 0, n - 1))) * longTap(1, 0, t);
        return int32_t(std::clamp<int64_t>(acc >> 9, 0, 65535));
    };
    // The picture between the two directions, 25 columns by the 40 source rows. It is rounded and
    // limited to 16 bits before the vertical step, because negative lobes can overshoot and
    // limiting only at the end would give other values.
    std::vector<int32_t> rows(size_t(25 * 40));
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 25; ++x)
            rows[size_t(y * 25 + x)] = dot([&](int32_t q) { return src.get(q, y); }, 2 * x, 50);
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x < 25; ++x)
            ASSERT_EQ(dst.get(x, y), dot([&](int32_t q) { return rows[size_t(q * 25 + x)]; }, 2 * y, 40))
                << x << "," << y;
    PSFFreeFilter(f);
}

TEST_F(ResampleStrip, EdgeModesUnderARotation) {
    for (int32_t bytes : {1, 2}) {
        SCOPED_TRACE(bytes);
        const int32_t n = 40;
        Samples src(n, n, 3, bytes), dst(n, n, 3, bytes);
        // The source is flat, so an interpolated or repeated sample is 100 wherever it is read,
        // and 7 marks output that was not written.
        for (int32_t y = 0; y < n; ++y)
            for (int32_t x = 0; x < n; ++x)
                for (int32_t p = 0; p < 3; ++p) src.set(x, y, p, 100), dst.set(x, y, p, 7);
        PSFFilter f = makeLinearResampler(caller_);
        const double scale[2] = {1, 1}, centre[2] = {n / 2.0, n / 2.0};
        ASSERT_EQ(PSFScaleSetup(f, 30, scale, 0, centre), PSFSuccess);
        // One mode per plane: 0 leaves the output alone, 1 repeats the edge, 2 writes the fill
        // value.
        const FpEdgeRecord edges[3] = {{0, 0}, {1, 0}, {2, 300}};
        ASSERT_EQ(scaleWhole(f, src, dst, edges), PSFSuccess);
        // The fill of 300 does not fit 8 bits and is limited to 255 there; 16 bits hold it as it
        // is.
        const int32_t fill = bytes == 1 ? 255 : 300;
        for (auto [x, y] : {std::pair{0, 0}, {n - 1, 0}, {0, n - 1}, {n - 1, n - 1}}) {
            EXPECT_EQ(dst.get(x, y, 1), 100) << x << "," << y;
            EXPECT_EQ(dst.get(x, y, 2), fill) << x << "," << y;
        }
        // This corner lies beyond the source in the last pass: left alone.
        EXPECT_EQ(dst.get(0, n - 1, 0), 7);
        // The centre maps onto itself under the rotation, well inside the source, so the edge mode
        // has no effect there.
        for (int32_t p = 0; p < 3; ++p) EXPECT_EQ(dst.get(n / 2, n / 2, p), 100);
        PSFFreeFilter(f);
    }
}

int gLastPhase, gLastPercent;
// Keeps the percent of phase 2 alone, but the phase of each call, so a test can see both how far
// the work got and which call came last. Returning 1 lets the scaling go on.
int remember(int phase, int percent, void*) {
    if (phase == 2) gLastPercent = percent;
    gLastPhase = phase;
    return 1;
}

TEST_F(ResampleStrip, EmptySourceFillsAndFinishes) {
    PSFFilter f = setUp(makeLinearResampler(caller_), 2, 2);
    Samples src(10, 10, 2, 1), dst(20, 20, 2, 1);
    std::fill(dst.data.begin(), dst.data.end(), 9);
    PSFPicture S = src.picture(), D = dst.picture(), W = dst.picture();
    // An empty rectangle, although the picture still has samples behind it.
    S.rect = PSFRect{4, 4, 4, 4};
    // Plane 0 fills, with 300 limited to 255. Plane 1 repeats the edge, but an empty source has no
    // edge to repeat, so its 9s stay.
    const FpEdgeRecord edges[2] = {{2, 300}, {1, 0}};
    // Set to a value no report gives, so a percent left by an earlier run cannot pass the check
    // for 100.
    gLastPercent = -1;
    ASSERT_EQ(PSFScale(f, &S, &W, &D, const_cast<FpEdgeRecord*>(edges), remember, nullptr), PSFSuccess);
    EXPECT_EQ(gLastPercent, 100);
    EXPECT_EQ(gLastPhase, 3);
    EXPECT_EQ(dst.get(0, 0, 0), 255);
    EXPECT_EQ(dst.get(19, 19, 0), 255);
    EXPECT_EQ(dst.get(5, 5, 1), 9);
    EXPECT_EQ(S.rect.x0, 4) << "the caller's record is kept";
    PSFFreeFilter(f);
}

TEST_F(ResampleStrip, OneAxisKeepsTheCallersRecords) {
    PSFFilter f = setUp(makeLinearResampler(caller_), 2, 1);
    Samples src = pattern(10, 6, 1, 1, 3), dst(20, 6, 1, 1);
    PSFPicture S = src.picture(), D = dst.picture(), W = dst.picture();
    // The filter may adjust rectangles while it works, but only in its own copies: the record must
    // come back byte for byte.
    const PSFPicture before = S;
    ASSERT_EQ(PSFScale(f, &S, &W, &D, nullptr, nullptr, nullptr), PSFSuccess);
    EXPECT_EQ(std::memcmp(&S, &before, sizeof S), 0);
    // At a scale of 2 output column 4 falls on source column 2, and the rows are passed through.
    for (int32_t y = 0; y < 6; ++y) EXPECT_EQ(dst.get(4, y), src.get(2, y));
    EXPECT_EQ(PSFFreeFilter(f), PSFSuccess);
}

// A picture scaled in destination strips of a given height inside one
// bracket, against the same picture scaled in one call.
Samples scaleInStrips(PSFFilter f, Samples& src, int32_t dw, int32_t dh, int32_t rows) {
    Samples dst(dw, dh, src.planes, src.bytes);
    const PSFRect whole{0, 0, src.width, src.height};
    // The bracket tells the filter the whole source before the first strip. EXPECT is used
    // throughout because ASSERT needs a function that returns void.
    EXPECT_EQ(PSFStripBegin(f, &whole), PSFSuccess);
    for (int32_t y = 0; y < dh; y += rows) {
        PSFRect d{0, y, dw, std::min(dh, y + rows)}, s{}, second{}, aux{};
        uint16_t flag = 0;
        // Works back from the destination strip d: s is the source area it reads and aux the work
        // area to allocate for it.
        EXPECT_EQ(PSFRectangles(f, &s, &second, &aux, &d, &flag, 1, 0), PSFSuccess);
        // Holds just the source area asked for, in a buffer of its own, so a strip that needed
        // more than s could not find it here.
        Samples piece(s.x1 - s.x0, s.y1 - s.y0, src.planes, src.bytes);
        for (int32_t yy = s.y0; yy < s.y1; ++yy)
            std::memcpy(piece.at(0, yy - s.y0), src.at(s.x0, yy), size_t(piece.rowStep()));
        // The piece keeps its place in the whole picture: its rectangle is s and the full source
        // size goes along, though its samples start at the piece's first row.
        PSFPicture S =
            interleaved(piece.data.data(), src.planes, src.bytes, piece.width, piece.height, s, src.width, src.height);
        // Points straight into the result at row y, so the strips join up without a copy.
        PSFPicture D = interleaved(dst.at(0, y), src.planes, src.bytes, dw, d.y1 - d.y0, d, dw, dh);
        PSFPicture W{};
        // Allocated anew for each strip, since its size follows aux, and freed before the next
        // one.
        EXPECT_EQ(PSFAllocPicture(&D, &aux, &W), PSFSuccess);
        EXPECT_EQ(PSFScale(f, &S, &W, &D, nullptr, nullptr, nullptr), PSFSuccess);
        PSFFreePicture(&W);
    }
    EXPECT_EQ(PSFStripEnd(f), PSFSuccess);
    return dst;
}

TEST_F(ResampleStrip, StripsGiveTheWholePicture) {
    const std::vector<uint8_t> bytes = builtInResamplerBytes();
    ASSERT_FALSE(bytes.empty()) << KESTRA_TEST_RESAMPLER;
    struct Case {
        double s;
        int32_t dw, dh;
    } cases[] = {{0.5, 60, 45}, {3.0, 360, 270}, {0.37, 44, 33}, {1.5, 180, 135}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.s);
        Samples src = pattern(120, 90, 3, 2, 5);
        PSFFilter f = setUpEdgesMeet(load(bytes), c.s);
        Samples whole(c.dw, c.dh, 3, 2);
        ASSERT_EQ(scaleWhole(f, src, whole), PSFSuccess);
        // Neither height divides all the pictures: 45 rows in strips of 7 make six strips and a
        // last one of 3.
        for (int32_t rows : {16, 7}) {
            const Samples strips = scaleInStrips(f, src, c.dw, c.dh, rows);
            EXPECT_TRUE(strips.data == whole.data) << "strips of " << rows << " rows";
        }
        PSFFreeFilter(f);
    }
}

// Drops the phase and keeps the percents; user must point at the vector that takes them.
int recordPercent(int, int percent, void* user) {
    static_cast<std::vector<int>*>(user)->push_back(percent);
    return 1;
}

// Without a caller's progress procedure the passes report nothing and set no
// gates; with one they report and, on several lanes, run ahead of the
// reports. Both give the bytes of one lane, and the procedure hears the same
// percents on every lane count.
TEST_F(ResampleStrip, AProgressProcedureChangesNoByteOnAnyLaneCount) {
    const std::vector<uint8_t> bytes = builtInResamplerBytes();
    ASSERT_FALSE(bytes.empty()) << KESTRA_TEST_RESAMPLER;
    Samples src = pattern(300, 200, 3, 2, 7);
    for (double scale : {3.0, 0.5}) {
        PSFFilter f = setUpEdgesMeet(load(bytes), scale);
        const int32_t dw = int32_t(300 * scale), dh = int32_t(200 * scale);
        Samples first(dw, dh, 3, 2);
        std::vector<int> firstReports;
        // The first run of each scale, on one lane without a procedure, becomes the picture that
        // the later runs are compared with.
        bool have = false;
        for (unsigned lanes : {1u, 4u, 8u}) {
            lumora::WorkerPool::Shared().SetLanes(lanes);
            for (bool withProcedure : {false, true}) {
                SCOPED_TRACE(testing::Message() << "scale " << scale << ", " << lanes << " lanes, "
                                                << (withProcedure ? "a" : "no") << " procedure");
                Samples dst(dw, dh, 3, 2);
                PSFPicture S = src.picture(), D = dst.picture(), W{};
                PSFRect source = S.rect, second{}, aux{}, reachable{};
                uint16_t flag = 0;
                // Here the question goes the other way from the strips: the source is given, and
                // the work area comes back in aux.
                ASSERT_EQ(PSFRectangles(f, &source, &second, &aux, &reachable, &flag, 0, 1), PSFSuccess);
                ASSERT_EQ(PSFAllocPicture(&D, &aux, &W), PSFSuccess);
                std::vector<int> reports;
                EXPECT_EQ(PSFScale(f, &S, &W, &D, nullptr, withProcedure ? recordPercent : nullptr, &reports),
                          PSFSuccess);
                PSFFreePicture(&W);
                if (!have) {
                    first = dst;
                    have = true;
                }
                EXPECT_TRUE(dst.data == first.data);
                if (withProcedure) {
                    // The passes' own reports among them, besides the
                    // start and end of each pass.
                    EXPECT_GT(reports.size(), 8u);
                    // Taken from the one-lane run with a procedure, the first that has reports,
                    // and renewed for each scale.
                    if (firstReports.empty()) firstReports = reports;
                    EXPECT_EQ(reports, firstReports);
                }
            }
        }
        PSFFreeFilter(f);
    }
    lumora::WorkerPool::Shared().SetLanes(lumora::ProcessorCount());
}

TEST_F(ResampleStrip, StripsOfAReductionGiveTheWholePicture) {
    // Reductions an export asks for (fit and percent), strong ones running
    // through several stages: the work area the rectangles ask for must hold
    // every stage of every strip, however the picture is cut.
    const std::vector<uint8_t> bytes = builtInResamplerBytes();
    ASSERT_FALSE(bytes.empty()) << KESTRA_TEST_RESAMPLER;
    struct Case {
        const char* name;
        double s;
        int32_t dw, dh;
    } cases[] = {{"fit 20000 100", 1.0 / 3, 133, 100},
                 {"percent 10", 0.1, 40, 30},
                 {"percent 5", 0.05, 20, 15},
                 {"percent 2", 0.02, 8, 6},
                 {"fit 300 200", 2.0 / 3, 267, 200}};
    for (int32_t depth : {1, 2}) {
        Samples src = pattern(400, 300, 3, depth, 13);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (depth == 1 ? ", 8 bit" : ", 16 bit"));
            PSFFilter f = setUpEdgesMeet(load(bytes), c.s);
            Samples whole(c.dw, c.dh, 3, depth);
            ASSERT_EQ(scaleWhole(f, src, whole), PSFSuccess);
            for (int32_t strips : {2, 3, 5}) {
                // Rows per strip rounded up, so the count is an upper limit: 100 rows in 3 strips
                // give 34, 34 and 32, while 6 rows in 5 strips give 2 rows each and just 3 strips.
                const Samples cut = scaleInStrips(f, src, c.dw, c.dh, (c.dh + strips - 1) / strips);
                EXPECT_TRUE(cut.data == whole.data) << strips << " strips";
            }
            PSFFreeFilter(f);
        }
    }
}

TEST_F(ResampleStrip, OneAxisStripsCountTheirLines) {
    // Strips of a filter that resamples across only: each strip's pictures
    // hold its own rows, counted by the filter from the bracket's start.
    PSFFilter f = setUp(makeLinearResampler(caller_), 2, 1);
    Samples src = pattern(15, 11, 2, 2, 9), whole(30, 11, 2, 2), strips(30, 11, 2, 2);
    ASSERT_EQ(scaleWhole(f, src, whole), PSFSuccess);
    const PSFRect all{0, 0, 15, 11};
    ASSERT_EQ(PSFStripBegin(f, &all), PSFSuccess);
    for (int32_t y = 0; y < 11; y += 3) {
        const int32_t rows = std::min(3, 11 - y);
        // The rectangle starts at row 0 for each strip, so it says nothing about the strip's place
        // in the picture. Strips of 3, 3, 3 and 2 rows make up the 11.
        PSFPicture S = interleaved(src.at(0, y), 2, 2, 15, rows, PSFRect{0, 0, 15, rows}, 15, rows);
        PSFPicture D = interleaved(strips.at(0, y), 2, 2, 30, rows, PSFRect{0, 0, 30, rows}, 30, rows);
        // No work picture is passed, as a filter that resamples in one direction has nothing to
        // keep between two.
        ASSERT_EQ(PSFScale(f, &S, nullptr, &D, nullptr, nullptr, nullptr), PSFSuccess);
        EXPECT_EQ(S.rect.y0, 0) << "the caller's record is kept";
    }
    EXPECT_TRUE(strips.data == whole.data);
    PSFFreeFilter(f);
}

TEST_F(ResampleStrip, StrongReductionRunsThroughStages) {
    const std::vector<uint8_t> bytes = builtInResamplerBytes();
    ASSERT_FALSE(bytes.empty());
    PSFFilter f = setUpEdgesMeet(load(bytes), 0.05);
    {
        PsfFilterRecord* r = PsfLockFilterRecord(f);
        Locked<FpFilter> fp(r->filter);
        // A scale of 0.05 is split into a repeated stage of 0.2 and a final one of 0.25: 0.2 *
        // 0.25 = 0.05.
        EXPECT_EQ(fp->geometry.stages, 2);
        EXPECT_DOUBLE_EQ(fp->geometry.repeated.matrix[0], 0.2);
        EXPECT_NEAR(fp->geometry.final.matrix[0], 0.25, 1e-12);
        PsfUnlockFilterRecord(f);
    }
    const int32_t w = 400, h = 300;
    // The flat picture shows whether the weights sum to one, the ramp whether samples are taken
    // from the right place. The ramp ends at 1000 + 16 * 399 + 8 * 299 = 9776, so it is never
    // limited.
    Samples flat(w, h, 1, 2), ramp(w, h, 1, 2);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) flat.set(x, y, 0, 4321), ramp.set(x, y, 0, 1000 + 16 * x + 8 * y);
    Samples a(20, 15, 1, 2), b(20, 15, 1, 2);
    ASSERT_EQ(scaleWhole(f, flat, a), PSFSuccess);
    ASSERT_EQ(scaleWhole(f, ramp, b), PSFSuccess);
    for (int32_t y = 0; y < 15; ++y)
        for (int32_t x = 0; x < 20; ++x) {
            // Checked up to the borders as well, where repeated edge samples must still give the
            // exact level.
            ASSERT_EQ(a.get(x, y), 4321) << x << "," << y;
            // Output 4 is centred on source 89.5 and column 15 on 309.5, so 80 samples either way
            // stay inside 400. Row 10 is centred on 209.5 and stays inside 300, but row 11, on
            // 229.5, would not.
            if (x < 4 || y < 4 || x > 15 || y > 10) continue; // the last taps reach 80 samples
            // The inverse of the mapping that makes the picture edges meet: output 4 gives 4.5 /
            // 0.05 - 0.5 = 89.5. A symmetric kernel returns a ramp's value at its centre, and the
            // tolerance of 4 leaves room for rounded weights and positions.
            const double sx = (x + 0.5) / 0.05 - 0.5, sy = (y + 0.5) / 0.05 - 0.5;
            EXPECT_NEAR(b.get(x, y), 1000 + 16 * sx + 8 * sy, 4) << x << "," << y;
        }
    PSFFreeFilter(f);
}

TEST_F(ResampleStrip, OneLevelResamplerReducesInFiveStages) {
    // The resampler is given the single level 1.0, so a reduction to one half has no level of its
    // own to use.
    PSFFilter f = setUp(makeLinearResampler(caller_, {1.0}), 0.5, 0.5);
    Samples src(64, 48, 1, 1), dst(32, 24, 1, 1);
    std::fill(src.data.begin(), src.data.end(), 77);
    ASSERT_EQ(scaleWhole(f, src, dst), PSFSuccess);
    // A flat source must stay at exactly 77 however many stages it passes through, since a small
    // loss in one stage would add up over the others.
    for (uint8_t v : dst.data) ASSERT_EQ(v, 77);
    PSFFreeFilter(f);
}

} // namespace
} // namespace kestratest
