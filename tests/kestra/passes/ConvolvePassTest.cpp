// The convolution pass: the fast pass gives the reference's bytes on random
// planes of every layout, and the cases worth naming.
#include "FpConvolvePass.h"
#include "FpPictures.h"
#include "FpProgress.h"
#include "WorkerPool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

using namespace kestra;

namespace {

// A plane of N samples along a line and L lines, in a buffer of its own,
// rows or columns per its orientation flag, interleaved among `planes`.
struct TestPlane {
    // Owns the storage that plane.data points into. A default copy duplicates the bytes but still
    // points at the original's buffer, so whoever copies a TestPlane must aim plane.data at the
    // new bytes before using it.
    std::vector<uint8_t> bytes;
    PSFPlane plane{};
    int32_t bits = 8;

    TestPlane(int32_t type, int32_t N, int32_t L, bool columnWise, int32_t planes, int32_t offsetPlane,
              std::mt19937& rng, bool fill = true) {
        bits = FpSampleBits(type);
        const int32_t b = (bits + 7) / 8;
        const int32_t columns = columnWise ? L : N, rows = columnWise ? N : L;
        plane.columns = columns;
        plane.rows = rows;
        plane.sampleStep = b * planes;
        // Leaves a gap of 0 to 2 samples after each row. With 16-bit samples, 3 planes and 10
        // columns the step is 6 bytes and a row takes 60, 62 or 64, so code that derives the row
        // step from the width goes wrong.
        plane.rowStep = plane.sampleStep * columns + b * int32_t(rng() % 3);
        plane.sampleType = type;
        // The extra b * planes bytes leave room for the plane offset. Gaps and neighbouring planes
        // stay zero, so a comparison of whole buffers also shows writes outside the plane.
        bytes.assign(size_t(plane.rowStep) * size_t(rows) + size_t(b * planes), 0);
        plane.data = bytes.data() + offsetPlane * b;
        if (!fill) return;
        const uint32_t max = (1u << bits) - 1;
        for (int32_t r = 0; r < rows; ++r)
            for (int32_t c = 0; c < columns; ++c) {
                // Mostly smooth, with bright points that trip the threshold.
                uint32_t v = rng() % 8 == 0 ? (rng() % 2 ? max : 0) : rng() % (max + 1);
                set(c, r, v);
            }
    }
    // The row product is formed in 64 bits, so it cannot overflow before it is added to the
    // pointer.
    uint8_t* at(int32_t c, int32_t r) const {
        return static_cast<uint8_t*>(plane.data) + int64_t(r) * plane.rowStep + int64_t(c) * plane.sampleStep;
    }
    // Can be const because it changes the buffer behind plane.data and not the object itself.
    void set(int32_t c, int32_t r, uint32_t v) const {
        if (bits <= 8) {
            *at(c, r) = uint8_t(v);
        } else {
            const uint16_t w = uint16_t(v);
            // Copied bytewise, since the address comes from a byte buffer and is not accessed
            // through a uint16_t pointer.
            std::memcpy(at(c, r), &w, 2);
        }
    }
    uint32_t get(int32_t c, int32_t r) const {
        if (bits <= 8) return *at(c, r);
        uint16_t w;
        std::memcpy(&w, at(c, r), 2);
        return w;
    }
};

// A rectangle given along lines (x) and across them (y), as the pass reads
// it for a group with this flag.
PSFRect lineRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool flag) {
    // PSFRect holds its column bound before its row bound, so a set flag swaps the two axes: 40
    // samples by 24 lines becomes {0, 0, 24, 40}.
    return flag ? PSFRect{y0, x0, y1, x1} : PSFRect{x0, y0, x1, y1};
}

// Builds 256 random kernels and blend pairs in the pointer-table form the pass takes. The tables
// point into this object's own vectors, which are sized once and must not grow; a copied Kernels
// would still refer to the original's storage.
struct Kernels {
    std::vector<int32_t> taps; // 256 kernels, each twice
    std::vector<const int32_t*> table;
    std::vector<int32_t> pairValues;
    std::vector<const int32_t*> pairs;
    Kernels(int32_t T, std::mt19937& rng, bool distinct)
        : taps(size_t(256 * 2 * T)), table(256), pairValues(512), pairs(256) {
        for (int c = 0; c < 256; ++c) {
            int32_t* k = taps.data() + size_t(c * 2 * T);
            // Without distinct, kernels 1 to 255 repeat kernel 0. Taps run from -500 to 700, so
            // sums can leave the sample range on both sides and the clamp is reached.
            for (int32_t m = 0; m < T; ++m)
                k[m] = k[T + m] = distinct || c == 0 ? int32_t(rng() % 1201) - 500 : taps[size_t(m)];
            // Points at the second copy, so indexes from -T to T - 1 are valid. A pass can then
            // line the kernel up with any start position in its ring of T samples without wrapping
            // the index.
            table[size_t(c)] = k + T;
            pairValues[size_t(2 * c)] = int32_t(rng() % 2049) - 1024;
            pairValues[size_t(2 * c + 1)] = int32_t(rng() % 2049) - 512;
            pairs[size_t(c)] = pairValues.data() + 2 * c;
        }
    }
};

// The count goes up before the comparison, so the first report continues and the second cancels.
// The context has to point at an int that starts at 0.
FpStatus cancelAtSecond(int32_t, void* context) { return ++*static_cast<int*>(context) == 2 ? FpCancelled : FpOk; }

FpStatus countReports(int32_t, void* context) {
    ++*static_cast<int*>(context);
    return FpOk;
}

} // namespace

// On one lane of the worker pool and on several: the lines between two
// progress reports are spread over the lanes.
TEST(KestraConvolvePass, FastEqualsReferenceOnRandomPlanes) {
    for (unsigned lanes : {1u, 4u}) {
        lumora::WorkerPool::Shared().SetLanes(lanes);
        // Seeded anew for each lane count, so one lane and four lanes see the same 600 rounds.
        std::mt19937 rng(99);
        const int32_t types[] = {3, 4, 5, 10};
        for (int round = 0; round < 600; ++round) {
            const int32_t T = 1 + int32_t(rng() % 33);
            const int32_t type = types[rng() % 4];
            const bool inFlag = rng() % 2, outFlag = rng() % 2, ctlFlag = rng() % 2;
            // Pairs are drawn only together with a reference, because they blend the filtered
            // value with it.
            const bool useControl = rng() % 2, useReference = rng() % 2, usePairs = useReference && rng() % 2;
            const int32_t planes = 1 + int32_t(rng() % 3), which = int32_t(rng() % uint32_t(planes));
            const int32_t N = 1 + int32_t(rng() % 40), count = 1 + int32_t(rng() % 40), L = 1 + int32_t(rng() % 24);
            // The start lies between 5 samples before the valid range and 4 past its end. Together
            // with a count unrelated to N, this makes many lines read beyond one or both ends of
            // the input.
            const int32_t vx0 = int32_t(rng() % 11) - 5, sx0 = vx0 + int32_t(rng() % uint32_t(N + 10)) - 5;

            TestPlane input(type, N, L, inFlag, planes, which, rng);
            TestPlane control(rng() % 2 ? 3 : 4, count, L, ctlFlag, 1, 0, rng);
            TestPlane reference(type, count, L, outFlag, planes, which, rng);
            TestPlane fast(type, count, L, outFlag, planes, which, rng, false), slow = fast;
            // The copy still points into fast's buffer. Keeping the same byte offset aims it at
            // the same interleaved plane within its own.
            slow.plane.data = slow.bytes.data() + (static_cast<uint8_t*>(fast.plane.data) - fast.bytes.data());
            // Different kernels are needed only where a control plane selects among them.
            Kernels k(T, rng, useControl);

            FpPassArgs a{};
            a.input = &input.plane;
            a.inputValid = lineRect(vx0, 0, vx0 + N, L, inFlag);
            a.inputStart = lineRect(sx0, 0, sx0 + count, L, inFlag);
            a.outputLines = lineRect(0, 0, count, L, outFlag);
            a.outputSamples = lineRect(0, 0, count, L, outFlag);
            if (useControl) {
                a.control = &control.plane;
                a.controlBuffer = lineRect(0, 0, count, L, ctlFlag);
                a.controlStart = lineRect(0, 0, count, L, ctlFlag);
            }
            a.taps = T;
            a.fractionBits = 9;
            a.kernels = k.table.data();
            std::vector<int32_t> ring(static_cast<size_t>(T));
            a.ring = ring.data();
            a.inputFlag = inFlag;
            a.outputFlag = outFlag;
            a.controlFlag = ctlFlag;
            if (useReference) {
                a.reference = &reference.plane;
                a.referenceBuffer = lineRect(0, 0, count, L, outFlag);
                a.referenceStart = lineRect(0, 0, count, L, outFlag);
                a.threshold = rng() % 2 ? int32_t(rng() % 256) : 0;
            }
            if (usePairs) a.pairs = k.pairs.data();
            // Sized for a full block of kFpPassBlock lines, although the scratch may ask for
            // fewer. The random block height must not show in the output.
            const size_t scratchSize = size_t(count + T) * kFpPassBlock;
            std::vector<int32_t> line(scratchSize), sums(scratchSize);
            std::vector<uint8_t> controls(scratchSize);
            FpPassScratch scratch{line.data(), sums.data(), controls.data(),
                                  count,       T,           int32_t(1 + rng() % kFpPassBlock)};
            a.scratch = &scratch;

            // Some rounds cancel at the second progress report: both passes stop
            // after the same line.
            int slowReports = 0, fastReports = 0;
            const bool cancel = round % 4 == 0;
            a.progress = cancel ? cancelAtSecond : nullptr;
            a.output = &slow.plane;
            a.progressContext = &slowReports;
            // The reference runs first and sets the expected status, number of reports and bytes.
            // Both passes share the arguments except for output and progress context, which are
            // switched before each run.
            const FpStatus slowStatus = FpConvolvePassReference(a);
            a.output = &fast.plane;
            a.progressContext = &fastReports;
            ASSERT_EQ(FpConvolvePass(a), slowStatus);
            ASSERT_EQ(fastReports, slowReports);
            // Compares entire buffers, including row gaps, interleaved neighbours and the lines a
            // cancel left untouched.
            ASSERT_EQ(fast.bytes, slow.bytes)
                << "round " << round << " T " << T << " type " << type << " flags " << inFlag << outFlag << ctlFlag
                << " control " << useControl << " reference " << useReference << " pairs " << usePairs << " lanes "
                << lanes;
        }
    }
    // The pool is shared by the whole process, so the lane count is put back for the tests that
    // follow.
    lumora::WorkerPool::Shared().SetLanes(lumora::ProcessorCount());
}

TEST(KestraConvolvePass, FlatFieldsStayFlat) {
    std::mt19937 rng(5);
    for (int32_t T = 1; T <= 33; ++T) {
        for (int32_t type : {3, 10, 4}) {
            // A kernel summing to 512 with negative taps.
            std::vector<int32_t> kernel(static_cast<size_t>(2 * T));
            int32_t sum = 0;
            for (int32_t m = 0; m < T; ++m) {
                kernel[size_t(m)] = int32_t(rng() % 200) - 100;
                sum += kernel[size_t(m)];
            }
            // Puts whatever is missing on the middle tap, so the sum is exactly 512. A flat field
            // v then gives 512v, which 9 fraction bits bring back to v.
            kernel[size_t(T / 2)] += 512 - sum;
            // The second copy is made only after the middle tap is corrected; made earlier, the
            // two halves would differ.
            for (int32_t m = 0; m < T; ++m) kernel[size_t(T + m)] = kernel[size_t(m)];
            // There is a single kernel, so this case must run without a control plane, whose
            // values could index past the table.
            const int32_t* table[] = {kernel.data() + T};
            TestPlane input(type, 30, 3, false, 1, 0, rng, false), out(type, 30, 3, false, 1, 0, rng, false);
            // 3001 also fits the 12-bit type, whose maximum is 4095.
            const uint32_t value = FpSampleBits(type) == 8 ? 201 : 3001;
            for (int32_t r = 0; r < 3; ++r)
                for (int32_t c = 0; c < 30; ++c) input.set(c, r, value);
            std::vector<int32_t> ring(static_cast<size_t>(T));
            FpPassArgs a{};
            a.input = &input.plane;
            // With up to 33 taps on lines of 30 samples, the kernel can be wider than the line.
            // The output stays flat only if positions outside the valid range take the value of
            // valid samples and not 0.
            a.inputValid = {0, 0, 30, 3};
            a.inputStart = {0, 0, 30, 3};
            a.output = &out.plane;
            a.outputLines = {0, 0, 30, 3};
            a.outputSamples = {0, 0, 30, 3};
            a.taps = T;
            a.fractionBits = 9;
            a.kernels = table;
            a.ring = ring.data();
            for (auto pass : {FpConvolvePassReference, FpConvolvePass}) {
                ASSERT_EQ(pass(a), FpOk);
                for (int32_t r = 0; r < 3; ++r)
                    for (int32_t c = 0; c < 30; ++c) ASSERT_EQ(out.get(c, r), value) << T << " " << type;
            }
        }
    }
}

TEST(KestraConvolvePass, ThresholdClampAndProgress) {
    std::mt19937 rng(1);
    // One tap of 1.0: the output is the input, then the threshold against
    // the reference. On 16-bit planes a threshold of 100 (2T' = 51200) meets
    // differences of 50000: the product needs more than 32 bits.
    const struct {
        // Below 2T' a difference d becomes d x |d| / 2T', cut toward zero; from 2T' on it passes
        // unchanged. For 8-bit samples T' is the threshold itself, for 16-bit samples it is 256
        // times that. With 7 against 10 and threshold 4, -9 / 8 gives -1 and the output is 9;
        // rounding down would give 8.
        int32_t type, threshold;
        uint32_t in, ref, out;
    } cases[] = {
        {3, 4, 13, 10, 11},        // d = 3 -> 3 * 3 / 8 = 1
        {3, 4, 7, 10, 9},          // d = -3 -> -1
        {3, 4, 18, 10, 18},        // d = 8 passes
        {4, 1, 300, 100, 178},     // T' = 256: d = 200 -> 200 * 200 / 512 = 78
        {4, 100, 50000, 0, 48828}, // 50000 * 50000 / 51200
        {5, 100, 0, 50000, 1172},  // the bright point on a dark ground keeps its sign
        {10, 0, 4095, 0, 4095},
    };
    for (const auto& c : cases) {
        TestPlane input(c.type, 1, 1, false, 1, 0, rng, false), ref = input, out = input;
        // Both copies still point at input's buffer, so they are aimed at their own before any
        // sample is set.
        ref.plane.data = ref.bytes.data();
        out.plane.data = out.bytes.data();
        input.set(0, 0, c.in);
        ref.set(0, 0, c.ref);
        // One tap, stored twice like every kernel here; the table points at the second copy.
        const int32_t kernel[] = {512, 512};
        const int32_t* table[] = {kernel + 1};
        int32_t ring[1];
        FpPassArgs a{};
        a.input = &input.plane;
        // With a single sample the rectangle is the same along and across the lines, so the
        // orientation flags make no difference to it.
        a.inputValid = a.inputStart = a.outputLines = a.outputSamples = {0, 0, 1, 1};
        a.output = &out.plane;
        a.taps = 1;
        a.fractionBits = 9;
        a.kernels = table;
        a.ring = ring;
        a.outputFlag = 1;
        a.reference = &ref.plane;
        a.referenceBuffer = a.referenceStart = {0, 0, 1, 1};
        a.threshold = c.threshold;
        for (auto pass : {FpConvolvePassReference, FpConvolvePass}) {
            ASSERT_EQ(pass(a), FpOk);
            EXPECT_EQ(out.get(0, 0), c.out) << c.type << " " << c.in << " " << c.ref;
        }
        // A reference of another type is refused before anything is written.
        TestPlane other(c.type == 3 ? 4 : 3, 1, 1, false, 1, 0, rng, false);
        a.reference = &other.plane;
        EXPECT_EQ(FpConvolvePass(a), FpReferenceType);
        EXPECT_EQ(FpConvolvePassReference(a), FpReferenceType);
    }

    // Progress: 1000 lines report every 202 lines; one line never reports.
    for (const auto& lines : {std::pair<int32_t, int>{1000, 4}, {1, 0}}) {
        TestPlane input(3, 1, lines.first, false, 1, 0, rng), out(3, 1, lines.first, false, 1, 0, rng, false);
        const int32_t kernel[] = {512, 512};
        const int32_t* table[] = {kernel + 1};
        int32_t ring[1];
        int reports = 0;
        FpPassArgs a{};
        a.input = &input.plane;
        a.inputValid = a.inputStart = a.outputLines = a.outputSamples = {0, 0, 1, lines.first};
        a.output = &out.plane;
        a.taps = 1;
        a.fractionBits = 9;
        a.kernels = table;
        a.ring = ring;
        a.progress = countReports;
        a.progressContext = &reports;
        ASSERT_EQ(FpConvolvePass(a), FpOk);
        EXPECT_EQ(reports, lines.second);
    }
}

namespace {

// Counts the reports and names the one that cancels. The count is at least 1 when compared, so at
// = 0 never cancels.
struct CancelAt {
    int reports = 0, at = 0;
};

FpStatus cancelAtNth(int32_t, void* context) {
    auto* c = static_cast<CancelAt*>(context);
    return ++c->reports == c->at ? FpCancelled : FpOk;
}

} // namespace

// Planes of hundreds of lines, where the lanes run ahead of the progress
// reports: a report that cancels in the middle leaves the reference's bytes
// on 4 and 8 lanes, whichever way the lines lie and however few lines a
// block holds.
TEST(KestraConvolvePass, ACancelWhileLanesRunAheadLeavesTheReferenceBytes) {
    std::mt19937 rng(2024);
    struct Case {
        bool inFlag, outFlag;
        int32_t type, N, L, blockLines, cancelAt;
        bool reference;
    } cases[] = {
        {false, false, 4, 301, 900, 32, 2, false}, // rows, 16 bits
        {true, true, 3, 33, 1201, 1, 3, true},     // lines across the rows, one a block, with the reference mixed in
        {false, true, 10, 257, 640, 7, 1, false},  // rows into columns
        {true, false, 4, 5, 2000, 32, 5, true},    // cancel at the last report
        {false, false, 3, 1, 777, 13, 0, false},   // one sample a line, no cancel
    };
    for (const Case& c : cases) {
        // Wider than the lines of 5 and 1 samples in the cases above, so these read past both ends
        // of a line.
        const int32_t T = 9;
        // The middle one of three interleaved planes, so a stray write to either side lands in a
        // neighbour and shows in the comparison.
        TestPlane input(c.type, c.N, c.L, c.inFlag, 3, 1, rng);
        // The control plane is row by row in every case. That agrees with controlFlag, which the
        // empty initialiser of the arguments leaves at 0.
        TestPlane control(3, c.N, c.L, false, 1, 0, rng);
        TestPlane reference(c.type, c.N, c.L, c.outFlag, 3, 1, rng);
        // Both passes start from the same bytes, which the lines past a
        // cancel keep.
        const TestPlane initial(c.type, c.N, c.L, c.outFlag, 3, 1, rng);
        auto copyOf = [&initial] {
            TestPlane p = initial;
            // Aims the copy at its own bytes. This survives the return, since moving a vector
            // hands over its storage without relocating it.
            p.plane.data = p.bytes.data() + (static_cast<uint8_t*>(initial.plane.data) - initial.bytes.data());
            return p;
        };
        TestPlane slow = copyOf();
        Kernels k(T, rng, true);
        FpPassArgs a{};
        a.input = &input.plane;
        a.inputValid = a.inputStart = lineRect(0, 0, c.N, c.L, c.inFlag);
        a.outputLines = a.outputSamples = lineRect(0, 0, c.N, c.L, c.outFlag);
        a.control = &control.plane;
        a.controlBuffer = a.controlStart = lineRect(0, 0, c.N, c.L, false);
        a.taps = T;
        a.fractionBits = 9;
        a.kernels = k.table.data();
        std::vector<int32_t> ring(static_cast<size_t>(T));
        a.ring = ring.data();
        a.inputFlag = c.inFlag;
        a.outputFlag = c.outFlag;
        if (c.reference) {
            a.reference = &reference.plane;
            a.referenceBuffer = a.referenceStart = lineRect(0, 0, c.N, c.L, c.outFlag);
            a.threshold = 3;
            a.pairs = k.pairs.data();
        }
        // Always sized for kFpPassBlock lines, so each case's block height fits, from 1 to 32.
        const size_t scratchSize = size_t(c.N + T) * kFpPassBlock;
        std::vector<int32_t> line(scratchSize), sums(scratchSize);
        std::vector<uint8_t> controls(scratchSize);
        FpPassScratch scratch{line.data(), sums.data(), controls.data(), c.N, T, c.blockLines};
        a.scratch = &scratch;
        a.progress = cancelAtNth;
        CancelAt slowCount{0, c.cancelAt};
        a.output = &slow.plane;
        a.progressContext = &slowCount;
        // Runs once per case. Its bytes, status and report count are the measure for both lane
        // counts below.
        const FpStatus slowStatus = FpConvolvePassReference(a);
        // Makes sure the chosen report was really reached; otherwise a case meant to cancel would
        // compare two complete runs and prove nothing about cancelling.
        EXPECT_EQ(slowStatus, c.cancelAt > 0 ? FpCancelled : FpOk);
        for (unsigned lanes : {4u, 8u}) {
            lumora::WorkerPool::Shared().SetLanes(lanes);
            // Each lane count needs a fresh copy. Lines already written by the run on 4 lanes
            // would hide a run on 8 lanes that stopped too early.
            TestPlane fast = copyOf();
            CancelAt fastCount{0, c.cancelAt};
            a.output = &fast.plane;
            a.progressContext = &fastCount;
            EXPECT_EQ(FpConvolvePass(a), slowStatus) << c.L << " lines, " << lanes << " lanes";
            // Lanes may work ahead, but the caller must see no more reports than the reference
            // makes, even after the cancel.
            EXPECT_EQ(fastCount.reports, slowCount.reports) << c.L << " lines, " << lanes << " lanes";
            // Fails if a lane has written a line past the cancel, because the random bytes placed
            // there at the start would be gone.
            EXPECT_TRUE(fast.bytes == slow.bytes) << c.L << " lines, " << lanes << " lanes";
        }
    }
    lumora::WorkerPool::Shared().SetLanes(lumora::ProcessorCount());
}
