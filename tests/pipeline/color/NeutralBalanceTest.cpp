/*
 * Checks the gains, balance triples and neutral points that NeutralBalance computes when its
 * curves and matrices are identities, so that the expected numbers can be worked out by hand. The
 * fixture owns two curve tables and a curve state, and Inputs() bundles pointers to them with a
 * model and a balance type. A test edits those members first, calls Inputs() afterwards, and then
 * compares both the returned status and the values written to the output array.
 */
#include <gtest/gtest.h>

#include <vector>

#include "NeutralBalance.h"

using namespace lumora;

namespace {

// Each pair is a numerator and a denominator, so {4096, 4096} is 1 and {0, 4096} is 0.
constexpr RationalValue kIdentity[9] = {{4096, 4096}, {0, 4096}, {0, 4096}, {0, 4096},   {4096, 4096},
                                        {0, 4096},    {0, 4096}, {0, 4096}, {4096, 4096}};

std::vector<uint16_t> Ramp(uint32_t n) {
    std::vector<uint16_t> t(n);
    for (uint32_t i = 0; i < n; ++i) t[i] = uint16_t(i);
    return t;
}

class NeutralBalanceTest : public ::testing::Test {
protected:
    NeutralBalanceTest() { state.midLevel = 2568; }
    // The result holds raw pointers into the fixture's vectors and state. Assigning a new vector
    // to a curve may move its buffer, so Inputs() has to be called again after such a change.
    NeutralBalanceInputs Inputs(int32_t model = 13, int32_t type = 0, bool withState = true) const {
        NeutralBalanceInputs in;
        in.curveA = curveA.data();
        in.curveASize = uint32_t(curveA.size());
        in.curveB = curveB.data();
        in.curveBSize = uint32_t(curveB.size());
        in.matrix1 = in.matrix2 = in.matrix3 = kIdentity;
        in.curveState = withState ? &state : nullptr;
        in.balanceType = type;
        in.modelId = model;
        return in;
    }
    std::vector<uint16_t> curveA = Ramp(4096), curveB = Ramp(4096);
    CurveState state{};
};

} // namespace

TEST_F(NeutralBalanceTest, GainsFromNeutralThroughIdentityTables) {
    // (100, 200, 400): colour differences (-25, 150); back through the inverse
    // split with the mean 2568 they give 2568 - 546150/4096, 2568 - 136525/4096,
    // 2568 + 682650/4096.
    const double w[3] = {2568.0 - 546150.0 / 4096, 2568.0 - 136525.0 / 4096, 2568.0 + 682650.0 / 4096};
    struct Case {
        int32_t model, type;
        uint16_t r, g, b;
        double gains[3];
    };
    // An even neutral gives 1 on both paths. For the uneven one, model 13 and model 18 with type 5
    // divide the middle level by the mapped channel, for red 2568 / 2434.66 = 1.055. Model 18 with
    // type 0 divides the largest channel by each channel instead: 400 / 100, 400 / 200 and 400 /
    // 400.
    const Case cases[] = {
        {13, 0, 1000, 1000, 1000, {1.0, 1.0, 1.0}},
        {18, 0, 1000, 1000, 1000, {1.0, 1.0, 1.0}},
        {13, 0, 100, 200, 400, {2568 / w[0], 2568 / w[1], 2568 / w[2]}},
        {18, 5, 100, 200, 400, {2568 / w[0], 2568 / w[1], 2568 / w[2]}},
        {18, 0, 100, 200, 400, {4.0, 2.0, 1.0}},
    };
    for (const Case& c : cases) {
        const NeutralBalance balance(Inputs(c.model, c.type));
        double gains[3] = {};
        ASSERT_EQ(balance.BalanceFromNeutral(c.r, c.g, c.b, gains), 0u) << c.model << "/" << c.r;
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(gains[i], c.gains[i], 1e-3) << c.model << "/" << c.r << " " << i;
    }
}

TEST_F(NeutralBalanceTest, ChannelWithoutLightIsRefused) {
    // Curve B gives 0 below 2500: the red of (100, 200, 400) lands at 2434.66.
    for (uint32_t i = 0; i < 2500; ++i) curveB[i] = 0;
    double gains[3] = {};
    EXPECT_EQ(NeutralBalance(Inputs(13)).BalanceFromNeutral(100, 200, 400, gains), VQ_ERR_BAD_SAMPLE);
    // Model 18 takes its gains from the neutral itself, yet keeps the status.
    EXPECT_EQ(NeutralBalance(Inputs(18)).BalanceFromNeutral(100, 200, 400, gains), VQ_ERR_BAD_SAMPLE);
    // The gains are written despite the error status: 400 / 100 = 4.
    EXPECT_DOUBLE_EQ(gains[0], 4.0);
    // A zero channel has no gain at all.
    curveB = Ramp(4096);
    EXPECT_EQ(NeutralBalance(Inputs(18)).BalanceFromNeutral(0, 200, 400, gains), VQ_ERR_BAD_SAMPLE);
}

TEST_F(NeutralBalanceTest, NeutralToBalanceTriple) {
    uint16_t out[3] = {};
    // Without a curve state the middle level is 2568, and each result is that level minus the
    // input: 2568 - 68 = 2500.
    ASSERT_EQ(NeutralBalance(Inputs(13, 0, false)).NeutralToBalanceTriple(68, 568, 1568, out), 0u);
    EXPECT_EQ(out[0], 2500);
    EXPECT_EQ(out[1], 2000);
    EXPECT_EQ(out[2], 1000);
    // A level other than 2568 shows that the state is used when there is one: 3000 - 68 = 2932.
    state.midLevel = 3000;
    ASSERT_EQ(NeutralBalance(Inputs(13)).NeutralToBalanceTriple(68, 568, 1568, out), 0u);
    EXPECT_EQ(out[0], 2932);
    EXPECT_EQ(out[2], 1432);
    // A singular matrix: the triple is still written, as zeros.
    const RationalValue zero[9] = {{0, 4096}, {0, 4096}, {0, 4096}, {0, 4096}, {0, 4096},
                                   {0, 4096}, {0, 4096}, {0, 4096}, {0, 4096}};
    NeutralBalanceInputs in = Inputs(13);
    in.matrix3 = zero;
    // Filled with sevens so that the zeros checked below must have been written by the failing
    // call.
    out[0] = out[1] = out[2] = 7;
    EXPECT_NE(NeutralBalance(in).NeutralToBalanceTriple(68, 568, 1568, out), 0u);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[2], 0);
}

TEST_F(NeutralBalanceTest, SampledNeutralPoint) {
    // These two differences go through the inverse split with the factors 2730, 5461 and 4096 over
    // 4096, and the result is taken off the middle level. Green becomes 2568 - 100 * 5461 / 4096 =
    // 2434.67.
    state.neutralA = 100;
    state.neutralB = 200;
    double out[3] = {};
    ASSERT_EQ(NeutralBalance(Inputs(13)).GetNeutralPoint(out), 0u);
    EXPECT_NEAR(out[0], 2568 + (273000.0 + 819200.0) / 4096, 1e-6);
    EXPECT_NEAR(out[1], 2568 - 546100.0 / 4096, 1e-6);
    EXPECT_NEAR(out[2], 2568 + (273000.0 - 819200.0) / 4096, 1e-6);
}

TEST_F(NeutralBalanceTest, NeutralForIlluminant) {
    // Group 0 (500, 500, 500) reference, group 2 (1000, 1200, 1400) / 1, the
    // other groups (2000 / 2 each).
    uint32_t block[36];
    // Channel i of group g is a numerator at 6 * g + 2 * i with its denominator right after it.
    for (int g = 0; g < 6; ++g)
        for (int i = 0; i < 3; ++i) {
            block[6 * g + 2 * i] = 2000;
            block[6 * g + 2 * i + 1] = 2;
        }
    for (int i = 0; i < 3; ++i) {
        block[2 * i] = 500;
        block[2 * i + 1] = 1;
        block[12 + 2 * i] = uint32_t(1000 + 200 * i);
        block[12 + 2 * i + 1] = 1;
    }
    double out[3] = {};
    // Model 13: both lights through their matrices, the difference about the middle level.
    ASSERT_EQ(NeutralBalance(Inputs(13)).NeutralForIlluminant(2, block, out), 0u);
    // Red is 2568 + (1000 - 500) = 3068; green and blue add 700 and 900 in the same way.
    EXPECT_NEAR(out[0], 3068, 1e-9);
    EXPECT_NEAR(out[1], 3268, 1e-9);
    EXPECT_NEAR(out[2], 3468, 1e-9);
    // Other models: the reference's excess over its smallest channel (0 here) comes off.
    block[2] = 503; // reference (500, 503, 500): green excess 3
    ASSERT_EQ(NeutralBalance(Inputs(18)).NeutralForIlluminant(2, block, out), 0u);
    EXPECT_NEAR(out[0], 1000, 1e-9);
    EXPECT_NEAR(out[1], 1197, 1e-9);
    EXPECT_NEAR(out[2], 1400, 1e-9);

    block[3] = 0; // a zero denominator in the reference
    // The reference enters the answer for each of the six groups, so its bad denominator refuses
    // them all, not just group 0.
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(NeutralBalance(Inputs(13)).NeutralForIlluminant(k, block, out), VQ_ERR_BAD_NUMBER) << k;
    // Restored so that the refusals below come from the index alone.
    block[3] = 1;
    EXPECT_EQ(NeutralBalance(Inputs(13)).NeutralForIlluminant(6, block, out), VQ_ERR_BAD_NUMBER);
    EXPECT_EQ(NeutralBalance(Inputs(13)).NeutralForIlluminant(-1, block, out), VQ_ERR_BAD_NUMBER);
}
