/*
 * Checks the lookup-table, offset and gain-map operations of LutStage, then two free helpers that
 * average Bayer cells and interpolate in a table. The stage is driven through its public fields: a
 * test sets table, size, width and height, and the call then works on planes the test owns. The
 * meaning of size shifts with the call: entries of a lookup table, tiles of a gain map, or, for
 * the 16-bit offsets, a zero that means nothing to do. Faster kernels are compared with a
 * reference routine or with a sum worked out in the test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "BayerMeans.h"
#include "InterpolateLut.h"
#include "LutStage.h"

using namespace lumora;

namespace {

// Entry i holds i + add cut to 16 bits, so a result tells which index was read. With 65536 entries
// and add 7 the top seven wrap round: entry 65529 holds 0.
std::vector<uint16_t> identityPlus(uint32_t n, uint16_t add) {
    std::vector<uint16_t> t(n);
    for (uint32_t i = 0; i < n; ++i) t[i] = uint16_t(i + add);
    return t;
}

} // namespace

TEST(LutStageTables, BuildLinearSpreadsEvenly) {
    LutStage lut;
    lut.size = 4096;
    std::vector<uint16_t> t(4096);
    ASSERT_EQ(lut.BuildLinear(t.data(), 65535, 1.0f), VQ_OK);
    // The stage keeps the caller's pointer rather than a copy, so the buffer has to outlive its
    // use.
    EXPECT_EQ(lut.table, t.data());
    EXPECT_EQ(t[0], 0);
    // 2048 * 65535 / 4095 is just over 32775.5, so entries are rounded to nearest, not cut. The
    // divisor is size - 1, which puts the top value exactly on the last entry.
    EXPECT_EQ(t[2048], 32776);
    EXPECT_EQ(t[4095], 65535);
    // A gain above one saturates at the top.
    ASSERT_EQ(lut.BuildLinear(t.data(), 4095, 2.0f), VQ_OK);
    EXPECT_EQ(t[1000], 2000);
    EXPECT_EQ(t[3000], 4095);
}

TEST(LutStageTables, ApplicationClampsAndFollowsTheMode) {
    LutStage lut;
    auto table = identityPlus(4096, 1);
    lut.table = table.data();
    lut.size = 4096;
    lut.width = 4;
    lut.height = 1;
    std::vector<int16_t> a = {-5, 0, 5000, 4095};
    // Samples are signed but index the table, so they are clamped first: -5 reads entry 0 and
    // gives 1, 5000 reads entry 4095 and gives 4096.
    ASSERT_EQ(lut.ApplyOne(a.data()), VQ_OK);
    EXPECT_EQ(a, (std::vector<int16_t>{1, 1, 4096, 4096}));

    std::vector<int16_t> x = {1, 2, 3, 4}, y = x, z = x;
    // Mode 1 sends only the second plane through the table. Mode 2 touches no plane, which is why
    // Apply accepts three null pointers there.
    lut.mode = 1;
    ASSERT_EQ(lut.Apply(x.data(), y.data(), z.data()), VQ_OK);
    EXPECT_EQ(x, (std::vector<int16_t>{1, 2, 3, 4}));
    EXPECT_EQ(y, (std::vector<int16_t>{2, 3, 4, 5}));
    EXPECT_EQ(z, x);
    lut.mode = 2;
    ASSERT_EQ(lut.Apply(nullptr, nullptr, nullptr), VQ_OK);
    EXPECT_EQ(lut.ApplyOne(nullptr), VQ_ERR_NULL_PLANES); // checked before the mode
    lut.mode = 0;
    // Planes are taken as they are reached: the third goes first.
    std::vector<int16_t> c = {0, 0, 0, 0};
    EXPECT_EQ(lut.Apply(nullptr, y.data(), c.data()), VQ_ERR_NULL_PLANES);
    EXPECT_EQ(c, (std::vector<int16_t>{1, 1, 1, 1}));
    auto other = identityPlus(4096, 100);
    std::vector<int16_t> p = {1, 1, 1, 1}, q = p, r = p;
    // Planes and tables pair up by position: q goes through other, 1 + 100 = 101, while r goes
    // through table and gives 2.
    ASSERT_EQ(lut.ApplyLuts3(p.data(), q.data(), r.data(), table.data(), other.data(), table.data()), VQ_OK);
    EXPECT_EQ(q[0], 101);
    EXPECT_EQ(r[0], 2);
    lut.size = 0; // an empty table is no table
    EXPECT_EQ(lut.ApplyOne(p.data()), VQ_ERR_NULL_PLANES);
}

TEST(LutStageTables, FastTableKernelMatchesReference) {
    std::mt19937 rng(3);
    for (uint32_t size : {1u, 4096u, 65536u}) {
        auto table = identityPlus(size, 7);
        // An odd count leaves a tail after any even vector width, and full-range 16-bit noise
        // brings in negative indices and ones beyond the smaller tables.
        std::vector<int16_t> a(1001);
        for (auto& v : a) v = int16_t(rng());
        auto b = a;
        LutStage::ApplyTable(a.data(), a.size(), table.data(), size);
        LutStage::ApplyTableReference(b.data(), b.size(), table.data(), size);
        EXPECT_EQ(a, b) << size;
    }
}

TEST(LutStageTables, KnotTables) {
    std::unique_ptr<uint16_t[]> t;
    int32_t size = 0;
    // Knots are x, y pairs and the last x sets the size, 10 + 1 = 11. The value between them is
    // 0.5 * i with halves rounded up, so entry 1 is 1 and entry 3 is 2.
    const int16_t up[] = {0, 0, 10, 5};
    ASSERT_EQ(LutStage::BuildFromKnots(2, up, &t, &size), VQ_OK);
    ASSERT_EQ(size, 11);
    EXPECT_EQ(std::vector<uint16_t>(t.get(), t.get() + 11), (std::vector<uint16_t>{0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5}));
    // A falling curve is stored as the bits of signed values, and halves go away from zero: -0.5
    // becomes -1 and -1.5 becomes -2.
    const int16_t down[] = {0, 0, 10, -5};
    ASSERT_EQ(LutStage::BuildFromKnots(2, down, &t, &size), VQ_OK);
    EXPECT_EQ(int16_t(t[1]), -1);
    EXPECT_EQ(int16_t(t[3]), -2);
    EXPECT_EQ(int16_t(t[10]), -5);
    // Two knots at x = 5 make a segment of zero width, which has no slope. The refusal also clears
    // the table left by the previous call, so a caller cannot go on using the old one.
    const int16_t same[] = {0, 0, 5, 3, 5, 9};
    EXPECT_EQ(LutStage::BuildFromKnots(3, same, &t, &size), VQ_ERR_BAD_NUMBER);
    EXPECT_EQ(t, nullptr);
    // Knots out of order stay inside the table the last knot sizes.
    const int16_t wild[] = {0, 0, 100, 100, 20, 20};
    ASSERT_EQ(LutStage::BuildFromKnots(3, wild, &t, &size), VQ_OK);
    EXPECT_EQ(size, 21);
    EXPECT_EQ(t[20], 20);
    // A last x of -4 would ask for a table of -3 entries.
    const int16_t negative[] = {-4, 0};
    EXPECT_EQ(LutStage::BuildFromKnots(1, negative, &t, &size), VQ_ERR_BAD_NUMBER);
}

TEST(LutStageTables, Scaling) {
    std::vector<uint16_t> v = {3000, 100, 1};
    // The factor is cut to six decimals, which makes this one exactly 1. A limit of 0 means no
    // limit; taken literally it would turn the values into 0.
    LutStage::ScaleByFactor(v.data(), 3, 1.0000004, 0);
    EXPECT_EQ(v, (std::vector<uint16_t>{3000, 100, 1}));
    LutStage::ScaleByFactor(v.data(), 3, 2.0, 4095);
    EXPECT_EQ(v, (std::vector<uint16_t>{4095, 200, 2}));
    std::vector<uint16_t> w = {1000};
    LutStage::ScaleByFactor(w.data(), 1, 1.2345678, 0); // cut to 1.234567
    // Only the factor is cut. The product, 1234.567, is rounded to nearest.
    EXPECT_EQ(w[0], 1235);
    std::vector<int32_t> out(3);
    const std::vector<uint16_t> in = {10, 1000, 0};
    // 10 * 1.25 is 12.5 and goes up to 13, while 1250 stops at the limit of 1000.
    LutStage::ScaleToInts(in.data(), out.data(), 3, 1.25, 1000);
    EXPECT_EQ(out, (std::vector<int32_t>{13, 1000, 0}));
}

// Both builds of the offset rows against the sum worked sample by sample:
// offsets over the whole 16-bit range (so sums wrap), with and without column
// offsets, widths that leave every remainder of a vector.
TEST(LutStageCorrections, EveryOffsetKernelMatchesThePlainSum) {
    using Kernel = LutStage::Kernel;
    std::mt19937 rng(9);
    std::uniform_int_distribution<int> any(-32768, 32767);
    for (Kernel kernel : {Kernel::Portable, Kernel::Avx2})
        for (int width : {1, 15, 16, 17, 40, 77})
            for (bool columns : {false, true})
                for (int32_t maximum : {4095, 32767, 65535}) {
                    SCOPED_TRACE(testing::Message() << (kernel == Kernel::Avx2 ? "AVX2 " : "portable ") << width << " "
                                                    << columns << " " << maximum);
                    const int height = 3, c0 = 2, r0 = 1;
                    // The offset arrays are longer than the strip by c0 and r0, because those
                    // starting positions index the offsets and not the samples.
                    std::vector<int16_t> p(size_t(width) * height), cols(size_t(width + c0)), rows(height + r0);
                    for (auto* v : {&p, &cols, &rows})
                        for (int16_t& x : *v) x = int16_t(any(rng));
                    std::vector<int16_t> want = p;
                    for (int r = 0; r < height; ++r)
                        for (int c = 0; c < width; ++c) {
                            int32_t sum = want[size_t(r) * width + c] + rows[size_t(r + r0)];
                            if (columns) sum += cols[size_t(c + c0)];
                            // The sum wraps to 16 bits before it is clamped, and a kernel must
                            // keep that order: 30000 + 10000 becomes -25536 and ends at 0, not at
                            // the maximum. A saturating add would give a different answer.
                            const int32_t v = int16_t(uint16_t(sum));
                            want[size_t(r) * width + c] = int16_t(std::clamp(v, 0, maximum));
                        }
                    LutStage lut;
                    // Any non-zero size will do here; with zero the call returns VQ_OK before it
                    // looks at the planes.
                    lut.size = 8;
                    lut.width = uint16_t(width);
                    lut.height = uint16_t(height);
                    lut.UseKernel(kernel);
                    ASSERT_EQ(lut.AddOffsets16(p.data(), columns ? cols.data() : nullptr, rows.data(), maximum, c0, r0),
                              VQ_OK);
                    EXPECT_EQ(p, want);
                }
}

TEST(LutStageCorrections, OffsetsClampToRange) {
    LutStage lut;
    lut.size = 8;
    lut.width = 2;
    lut.height = 2;
    std::vector<int16_t> p = {10, 4000, 10, 4000};
    const int16_t rows[] = {0, 0, -20, 1000};
    const int16_t cols[] = {0, 0, 0, 0};
    // Row offsets start at entry 2, so the two rows use -20 and 1000: 10 - 20 stops at 0 and 4000
    // + 1000 stops at 4095.
    ASSERT_EQ(lut.AddOffsets16(p.data(), cols, rows, 4095, 1, 2), VQ_OK);
    EXPECT_EQ(p, (std::vector<int16_t>{0, 3980, 1010, 4095}));
    EXPECT_EQ(lut.AddOffsets16(p.data(), cols, nullptr, 4095, 0, 0), VQ_ERR_NULL_PLANES);
    lut.size = 0;
    EXPECT_EQ(lut.AddOffsets16(nullptr, nullptr, nullptr, 4095, 0, 0), VQ_OK);

    lut.size = 4;
    lut.width = 3;
    lut.height = 1;
    std::vector<int32_t> q = {5, 100, 777};
    const int32_t rows32[] = {-10};
    const int32_t cols32[] = {0, 50, 0};
    // The last argument leaves that many samples at the end of the row alone, though width counts
    // them. The other two reach both limits: 5 - 10 gives 0, and 100 - 10 + 50 = 140 gives 120.
    ASSERT_EQ(lut.AddOffsets32(q.data(), cols32, rows32, 120, 0, 0, 1), VQ_OK);
    EXPECT_EQ(q, (std::vector<int32_t>{0, 120, 777})); // the skipped sample is kept
}

TEST(LutStageCorrections, ColourTablesOnThePattern) {
    LutStage lut;
    lut.size = 100;
    lut.width = 3; // odd sizes: nothing outside the plane is touched
    lut.height = 3;
    auto red = identityPlus(100, 1000), green = identityPlus(100, 2000), blue = identityPlus(100, 3000);
    // The tenth value lies just past the 3 x 3 plane and must survive. Even rows alternate green
    // and red, odd rows blue and green, and the added 1000, 2000 or 3000 shows which table was
    // read. -7 reads entry 0 and 200 reads entry 99.
    std::vector<int16_t> p = {1, 2, 3, 4, 5, 6, -7, 200, 9, 0x7777};
    ASSERT_EQ(lut.CfaApply(p.data(), red.data(), green.data(), blue.data()), VQ_OK);
    EXPECT_EQ(p, (std::vector<int16_t>{2001, 1002, 2003, 3004, 2005, 3006, 2000, 1099, 2009, 0x7777}));
    std::vector<int16_t> u = {-1, 5};
    lut.width = 2;
    lut.height = 1;
    ASSERT_EQ(lut.CfaApplyUnsigned(u.data(), red.data(), green.data(), blue.data()), VQ_OK);
    EXPECT_EQ(u, (std::vector<int16_t>{2099, 1005})); // 0xFFFF is large, not negative
    EXPECT_EQ(lut.CfaApply(u.data(), red.data(), nullptr, blue.data()), VQ_ERR_NULL_PLANES);
}

TEST(LutStageCorrections, GainMapSingleTile) {
    LutStage lut;
    lut.width = 2;
    lut.height = 2;
    lut.size = 1;
    // red, green even, blue, green odd
    std::vector<uint16_t> gains = {8192, 4096, 2048, 16384};
    lut.table = gains.data();
    std::vector<int16_t> p = {800, 800, 800, 800};
    // A gain is divided by 128 times the last argument, so with 256 a gain of one is 32768: 800 *
    // 8192 / 32768 = 200.
    ASSERT_EQ(lut.GainMap16(p.data(), 0, 0, 4095, 16, 16, 16, 256), VQ_OK);
    // green even 4096 -> 100, red 8192 -> 200, blue 2048 -> 50, green odd -> 400
    EXPECT_EQ(p, (std::vector<int16_t>{100, 200, 50, 400}));
    lut.size = 0;
    std::vector<int16_t> q = {800, 32767, 0, 7};
    // With no tiles the samples are divided by 8 with rounding, so 7 becomes 1, and tile sizes of
    // zero do no harm.
    ASSERT_EQ(lut.GainMap16(q.data(), 0, 0, 3000, 0, 0, 0, 3), VQ_OK);
    EXPECT_EQ(q, (std::vector<int16_t>{100, 3000, 0, 1}));
    lut.size = 1;
    EXPECT_EQ(lut.GainMap16(q.data(), 0, 0, 4095, 0, 16, 16, 256), VQ_ERR_BAD_STAGE_MODE);
    EXPECT_EQ(lut.GainMap16(q.data(), 0, 0, 4095, 16, 16, 16, 3000), VQ_ERR_BAD_FILE);
    lut.table = nullptr;
    EXPECT_EQ(lut.GainMap16(q.data(), 0, 0, 4095, 16, 16, 16, 256), VQ_ERR_NULL_PLANES);
}

TEST(LutStageCorrections, GainMapWalksTilesAndRefusesShortMaps) {
    // Image 12 wide, tiles 4 x 2: 3 tiles per row. Strip at column 2, row 1,
    // 8 x 4 samples: touches tile rows 0..2, tile columns 0..2.
    const int32_t tw = 4, th = 2, imageWidth = 12, c0 = 2, r0 = 1;
    const uint32_t tiles = 9;
    std::vector<uint16_t> gains(4 * tiles);
    for (uint32_t i = 0; i < gains.size(); ++i) gains[i] = uint16_t(128 + 16 * i);
    LutStage lut;
    lut.width = 8;
    lut.height = 4;
    lut.size = tiles;
    lut.table = gains.data();
    std::vector<int16_t> p(32);
    for (size_t i = 0; i < p.size(); ++i) p[i] = int16_t(1000 + 37 * i);
    auto want = p;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 8; ++c) {
            const uint32_t tile = uint32_t((r0 + r) / th) * 3 + uint32_t((c0 + c) / tw);
            // The Bayer phase comes from the strip's own row and column, while the tile comes from
            // the position in the image. The map holds four whole planes one after another, hence
            // plane * tiles + tile.
            const int plane = (r & 1) ? ((c & 1) ? 3 : 2) : ((c & 1) ? 0 : 1);
            const uint32_t g = gains[plane * tiles + tile];
            // Adding 64 rounds the shift by 7. For the first sample the tile is 0 and the plane 1,
            // so the gain is 128 + 16 * 9 = 272 and 1000 becomes 1000 * 272 / 128 = 2125.
            int32_t v = int16_t(uint16_t((g * uint32_t(want[r * 8 + c]) + 64) >> 7)); // unit 1
            want[r * 8 + c] = int16_t(v > 30000 ? 30000 : v);
        }
    ASSERT_EQ(lut.GainMap16(p.data(), c0, r0, 30000, tw, th, imageWidth, 1), VQ_OK);
    EXPECT_EQ(p, want);

    lut.size = 8; // one tile short of what the strip needs
    // The strip's last tile is 2 * 3 + 2 = 8, so nine are needed. The size is checked before the
    // first write, and a refused plane has to stay as it was.
    auto before = p;
    EXPECT_EQ(lut.GainMap16(p.data(), c0, r0, 30000, tw, th, imageWidth, 1), VQ_ERR_GAIN_MAP_SHORT);
    EXPECT_EQ(p, before);

    // A negative image width (damaged file) makes the lower tile rows index
    // before the map even though the first row is inside it.
    lut.size = tiles;
    EXPECT_EQ(lut.GainMap16(p.data(), 0, 0, 30000, tw, th, -8, 1), VQ_ERR_GAIN_MAP_SHORT);
    EXPECT_EQ(p, before);
}

TEST(LutStageCorrections, GainMap32IntoSixteenBitRows) {
    LutStage lut;
    lut.width = 2;
    lut.height = 2;
    lut.size = 0;
    const std::vector<int32_t> in = {800, 80000, 16, 3};
    // An output row has one sample more than the strip, as the call's last argument says, and its
    // -1 must remain. Without a map the inputs are divided by 8: 80000 gives 10000, which is
    // limited to 4095.
    std::vector<int16_t> out(2 * 3, -1);
    ASSERT_EQ(lut.GainMap32(in.data(), out.data(), 0, 0, 4095, 16, 16, 16, 8, 1), VQ_OK);
    EXPECT_EQ(out, (std::vector<int16_t>{100, 4095, -1, 2, 0, -1}));
    std::vector<uint16_t> gains = {256, 256, 256, 256};
    lut.size = 1;
    lut.table = gains.data();
    // With a unit of 1 a gain of 256 is 256 / 128, so samples double.
    ASSERT_EQ(lut.GainMap32(in.data(), out.data(), 0, 0, 4095, 16, 16, 16, 1, 1), VQ_OK);
    EXPECT_EQ(out, (std::vector<int16_t>{1600, 4095, -1, 32, 6, -1}));
}

TEST(PlanePrimitives, BayerMeans) {
    // 4 x 4 samples of cells (100, 200 / 300, 100), stride 6 with two extra columns.
    std::vector<uint16_t> p(4 * 6, 9999);
    // Even rows hold green then red, odd rows blue then green. The two leading columns keep 9999,
    // so a mean that ignored the start column would be far off.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) p[r * 6 + c + 2] = (r & 1) ? ((c & 1) ? 100 : 300) : ((c & 1) ? 200 : 100);
    double dr, dg, db;
    ASSERT_EQ(BayerMeans(p.data(), 6, 4, 2, 4, &dr, &dg, &db), VQ_OK);
    EXPECT_EQ(dr, 200.0);
    EXPECT_EQ(dg, 100.0);
    EXPECT_EQ(db, 300.0);
    for (int r = 0; r < 4; r += 2)
        for (int c = 0; c < 4; c += 2) {
            p[r * 6 + c + 3] = 201;
            p[(r + 1) * 6 + c + 3] = 101;
        }
    uint16_t r16, g16, b16;
    // The greens are now 100 and 101 with a mean of 100.5, and the 16-bit result stays at 100
    // instead of rounding up.
    ASSERT_EQ(BayerMeans(p.data(), 6, 4, 2, 4, &r16, &g16, &b16), VQ_OK);
    EXPECT_EQ(r16, 201);
    EXPECT_EQ(g16, 100);
    EXPECT_EQ(b16, 300);
    // A side of one sample cannot hold a full 2 x 2 cell.
    EXPECT_EQ(BayerMeans(p.data(), 6, 1, 0, 2, &r16, &g16, &b16), VQ_ERR_RECT_TOO_SMALL);
}

TEST(PlanePrimitives, InterpolateLut) {
    const uint16_t t[] = {10, 20, 40};
    // The last argument is the highest index, not the count: 1.25 gives 20 + 0.25 * 20 = 25, and
    // 7.0 is held at entry 2. A negative position, NaN or a null table gives 0, not the first
    // entry.
    EXPECT_DOUBLE_EQ(InterpolateLut(t, 1.25, 2), 25.0);
    EXPECT_DOUBLE_EQ(InterpolateLut(t, 7.0, 2), 40.0);
    EXPECT_DOUBLE_EQ(InterpolateLut(t, -1.0, 2), 0.0);
    EXPECT_DOUBLE_EQ(InterpolateLut(t, std::nan(""), 2), 0.0);
    EXPECT_DOUBLE_EQ(InterpolateLut(nullptr, 1.0, 2), 0.0);
    const double in[3] = {0.5, 1.5, 2.0};
    double out[3];
    InterpolateLut3(t, in, out, 2);
    EXPECT_DOUBLE_EQ(out[0], 15.0);
    EXPECT_DOUBLE_EQ(out[1], 30.0);
    EXPECT_DOUBLE_EQ(out[2], 40.0);
}
