/*
 * Tests an in-place mosaic noise filter in two ways: against a plain reference implementation on
 * random planes, and against results worked by hand on 9x9 planes. A test builds a plane and three
 * threshold tables, hands the tables to a stage through its numbered fields, runs the stage and
 * compares samples. The stage receives raw pointers, so the tables have to stay alive until its
 * last run. Status 0 is returned both for a filtered plane and for one with nothing to do, which
 * is why the samples are checked as well.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "CfaReference.h"
#include "CfaTableStage.h"
#include "MosaicFixtures.h"
#include "VqStatus.h"

using namespace lumora;
using namespace lumora::test;

namespace {

// Thresholds per colour, indexed by sample value. Configure passes pointers into these vectors, so
// they must not be resized or destroyed while a configured stage still runs.
struct Tables {
    std::vector<uint16_t> red, green, blue;
};

// Thresholds rise with the sample value and carry a jitter of 0 to 4: red entry 4095 is 8 + 102 +
// jitter, so 110 to 114. The draws go red, green, blue for each index, and changing that order
// changes the tables a seed produces.
Tables NoiseModel(int size, uint32_t seed) {
    Tables t{std::vector<uint16_t>(size_t(size)), std::vector<uint16_t>(size_t(size)),
             std::vector<uint16_t>(size_t(size))};
    std::mt19937 rng(seed);
    for (int i = 0; i < size; ++i) {
        t.red[size_t(i)] = uint16_t(8 + i / 40 + rng() % 5);
        t.green[size_t(i)] = uint16_t(6 + i / 60 + rng() % 5);
        t.blue[size_t(i)] = uint16_t(10 + i / 30 + rng() % 5);
    }
    return t;
}

// The casts must match the type behind each field index, since the compiler cannot check them. The
// length comes from the red table alone, so green and blue must be at least as long, and it has to
// fit in 16 bits.
void Configure(CfaTableStage& s, int w, int h, const Tables& t) {
    *static_cast<uint16_t*>(s.Field(0)) = uint16_t(w);
    *static_cast<uint16_t*>(s.Field(1)) = uint16_t(h);
    *static_cast<uint16_t*>(s.Field(2)) = uint16_t(t.red.size());
    *static_cast<const uint16_t**>(s.Field(3)) = t.red.data();
    *static_cast<const uint16_t**>(s.Field(4)) = t.green.data();
    *static_cast<const uint16_t**>(s.Field(5)) = t.blue.data();
}

} // namespace

TEST(CfaTableStage, FastMatchesReferenceOnRandomPlanes) {
    struct Size {
        int w, h, lo, hi;
    };
    // 5x5 holds a single sample, (2,2), with two samples on every side. The full 16-bit range
    // gives differences up to 65535, too large for a signed 16-bit value, and also indexes below 0
    // and above 4095.
    const Size sizes[] = {{5, 5, 0, 4095},      {6, 9, 0, 4095},         {37, 23, 0, 200}, {64, 18, 0, 4095},
                          {33, 40, -500, 5000}, {16, 12, -32768, 32767}, {101, 7, 0, 60}};
    using Kernel = CfaTableStage::Kernel;
    for (Kernel kernel : {Kernel::Portable, Kernel::Avx2}) {
        SCOPED_TRACE(kernel == Kernel::Avx2 ? "AVX2 (where the processor has it)" : "portable");
        // The seed restarts for each kernel, so both see the same tables and planes.
        uint32_t seed = 5;
        for (const Size& sz : sizes) {
            const Tables t = NoiseModel(4096, seed);
            Mosaic m = RandomMosaic(sz.w, sz.h, seed++, sz.lo, sz.hi);
            // Both filters overwrite their input, so each needs its own copy of the unfiltered
            // plane.
            std::vector<int16_t> ref = m.samples, fast = m.samples;
            ASSERT_EQ(reference::CfaFilter(ref.data(), sz.w, sz.h, 4096, t.red.data(), t.green.data(), t.blue.data()),
                      0u);
            CfaTableStage stage;
            Configure(stage, sz.w, sz.h, t);
            stage.UseKernel(kernel);
            ASSERT_EQ(stage.Run(fast.data()), 0u);
            EXPECT_EQ(ref, fast) << sz.w << "x" << sz.h;
        }
    }
}

TEST(CfaTableStage, WindowCases) {
    // A 9x9 plane, centre (4,4) is green; (4,5) is red.
    struct Case {
        const char* name;
        int centreY, centreX;
        int16_t centre, neighbours, others;
        uint16_t threshold;
        int16_t expected;
    };
    const Case cases[] = {
        {"flat area", 4, 4, 100, 100, 100, 10, 100},
        {"all twelve greens accepted", 4, 4, 100, 104, 0, 5, 104},
        {"no neighbour within threshold", 4, 4, 100, 110, 0, 5, 100},
        {"red ignores the greens around it", 4, 5, 100, 104, 5000, 5, 104},
    };
    for (const Case& c : cases) {
        std::vector<int16_t> p(81, c.others);
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 9; ++x) {
                // The remainder can be -1 left of or above the centre, but comparing with 0 still
                // tests evenness correctly.
                const bool sameColour = ((y - c.centreY) % 2 == 0) && ((x - c.centreX) % 2 == 0);
                // Holds only for a green centre: 4 ^ 4 is even, while 4 ^ 5 is odd. It adds the
                // four diagonal greens to the eight neighbours at even offsets, which makes
                // twelve.
                const bool diagonal = ((y ^ x) & 1) == 0 && ((c.centreY ^ c.centreX) & 1) == 0;
                if (sameColour || diagonal) p[size_t(y * 9 + x)] = c.neighbours;
            }
        p[size_t(c.centreY * 9 + c.centreX)] = c.centre;
        const Tables t{std::vector<uint16_t>(4096, c.threshold), std::vector<uint16_t>(4096, c.threshold),
                       std::vector<uint16_t>(4096, c.threshold)};
        CfaTableStage stage;
        Configure(stage, 9, 9, t);
        ASSERT_EQ(stage.Run(p.data()), 0u);
        // Green accepting all twelve gives (100 + 12 * 104 + 6) / 13 = 104, red with eight gives
        // (100 + 8 * 104 + 4) / 9 = 104. When all neighbours are refused, the centre is averaged
        // with nothing and stays 100.
        EXPECT_EQ(p[size_t(c.centreY * 9 + c.centreX)], c.expected) << c.name;
    }
}

TEST(CfaTableStage, ThresholdIndexIsClampedToTheTable) {
    // Green 5000 with greens 5010 around: only entry 4095 (threshold 20) accepts them.
    std::vector<uint16_t> green(4096, 0);
    green[4095] = 20;
    const Tables t{std::vector<uint16_t>(4096, 0), green, std::vector<uint16_t>(4096, 0)};
    std::vector<int16_t> p(81, 5010);
    p[40] = 5000;
    CfaTableStage stage;
    Configure(stage, 9, 9, t);
    ASSERT_EQ(stage.Run(p.data()), 0u);
    // (5000 + 60120 + 6) / 13 = 5009 after integer division. With a threshold of 0 from another
    // entry, the difference of 10 would be refused and the sample would stay 5000.
    EXPECT_EQ(p[40], (5000 + 12 * 5010 + 6) / 13);
}

TEST(CfaTableStage, NothingToDoOrRefused) {
    const Tables t = NoiseModel(4096, 1);
    const Mosaic m = RandomMosaic(4, 12, 2);
    for (auto [w, h] : {std::pair{4, 12}, std::pair{12, 4}}) {
        // Both shapes use 48 samples, so one mosaic serves for too narrow and too low.
        std::vector<int16_t> p(m.samples.begin(), m.samples.begin() + w * h);
        const std::vector<int16_t> before = p;
        CfaTableStage stage;
        Configure(stage, w, h, t);
        EXPECT_EQ(stage.Run(p.data()), 0u);
        EXPECT_EQ(p, before);
    }
    const Mosaic big = RandomMosaic(12, 12, 3);
    std::vector<int16_t> p = big.samples;
    CfaTableStage noSize;
    Configure(noSize, 12, 12, t);
    // An empty table leaves no valid index, so Run and Filter both report success and leave the
    // plane alone.
    noSize.size = 0;
    EXPECT_EQ(noSize.Run(p.data()), 0u);
    EXPECT_EQ(noSize.Filter(p.data(), t.red.data(), t.green.data(), t.blue.data()), 0u);
    CfaTableStage noTable;
    Configure(noTable, 12, 12, t);
    // A missing table is treated differently by the two entry points: Run does nothing and returns
    // 0, whereas Filter, given the null pointer directly, returns an error.
    noTable.blueTable = nullptr;
    EXPECT_EQ(noTable.Run(p.data()), 0u);
    EXPECT_EQ(p, big.samples);
    EXPECT_EQ(noTable.Filter(p.data(), t.red.data(), t.green.data(), nullptr), VQ_ERR_NULL_PLANES);
    EXPECT_EQ(noTable.Filter(nullptr, t.red.data(), t.green.data(), t.blue.data()), VQ_ERR_NULL_PLANES);
}

TEST(CfaTableStage, BlueSitesUseTheBlueTableNegativesIndexZero) {
    // Centre (5,4) of a 9x9 plane: odd row, even column, so blue; its eight blue
    // neighbours lie two rows and/or two columns away.
    struct Case {
        const char* name;
        int16_t centre, others;
        uint16_t blueAtZero, blueElsewhere, green;
        int16_t expected;
    };
    const Case cases[] = {
        // Neighbours 104 within 5 of 100: (100 + 8 * 104 + 4) / 9 = 104.
        {"blue table accepts", 100, 104, 5, 5, 0, 104},
        // The green table's 5 must not be used for a blue sample.
        {"green table ignored", 100, 104, 3, 3, 5, 100},
        // A negative sample reads entry 0: 4 accepts the zeros, (-3 + 0 + 4) / 9 = 0.
        {"negative sample, entry 0 accepts", -3, 0, 4, 0, 0, 0},
        {"negative sample, entry 0 refuses", -3, 0, 2, 9, 9, -3},
    };
    for (const Case& c : cases) {
        // With 16 entries, a sample of 100 reads the last one, entry 15, so blueElsewhere decides
        // the first two cases and blueAtZero the negative ones.
        std::vector<uint16_t> blue(16, c.blueElsewhere);
        blue[0] = c.blueAtZero;
        const Tables t{std::vector<uint16_t>(16, 0), std::vector<uint16_t>(16, c.green), blue};
        std::vector<int16_t> p(81, c.others);
        p[5 * 9 + 4] = c.centre;
        std::vector<int16_t> ref = p;
        CfaTableStage stage;
        Configure(stage, 9, 9, t);
        ASSERT_EQ(stage.Run(p.data()), 0u) << c.name;
        ASSERT_EQ(reference::CfaFilter(ref.data(), 9, 9, 16, t.red.data(), t.green.data(), t.blue.data()), 0u);
        EXPECT_EQ(p[5 * 9 + 4], c.expected) << c.name;
        // The reference must meet the hand-worked value too, so an error shared by both
        // implementations does not go unnoticed.
        EXPECT_EQ(ref[5 * 9 + 4], c.expected) << c.name;
    }
}
