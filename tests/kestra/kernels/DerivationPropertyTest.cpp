// Properties of derived filters over random symmetric blur kernels, and a
// derivation held against a golden copy so that no build reorders or fuses
// the double arithmetic behind it.
#include "FpBlendPair.h"
#include "GoldenDerivedFilter.h"
#include "KernelDesignSupport.h"
#include "KestraTestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <random>

using namespace kestratest;

namespace {

// Kernels lie one level after another, taps values each, and pairs holds two values per level in
// the same order.
struct RandomFilter {
    int32_t taps;
    std::vector<double> levels;
    std::vector<double> kernels;
    std::vector<double> pairs;
};

// Blur kernels (symmetric, summing to 1) with pairs {-g, 1 + g}, or, without
// a second table, the full sharpening kernels (1 + g) delta - g blur.
RandomFilter randomFilter(std::mt19937& rng, bool second) {
    RandomFilter r;
    // Gives an odd count from 5 to 15, so that a kernel has a centre tap. At least 5 also leaves
    // room for a smaller odd size in the reduction below.
    r.taps = 5 + 2 * int32_t(rng() % 6);
    r.levels = {2.0, 1.0};
    const int32_t c = (r.taps - 1) / 2;
    for (size_t l = 0; l < r.levels.size(); ++l) {
        std::vector<double> half(size_t(c + 1));
        double sum = 0;
        for (int32_t j = 0; j <= c; ++j) {
            // The factor j + 1 makes the weights tend to grow towards the centre c, with random
            // variation on top.
            half[size_t(j)] = double(1 + rng() % 100) * (j + 1);
            // The centre is counted once and the other taps twice, because just half of the kernel
            // is stored. Dividing by this sum makes the mirrored kernel add up to 1.
            sum += half[size_t(j)] * (j == c ? 1 : 2);
        }
        const double g = 0.5 + double(rng() % 300) / 100.0;
        for (int32_t t = 0; t < r.taps; ++t) {
            // Taps past the centre read the mirrored half: with 5 taps, t = 3 reads index 1. Both
            // sides thus hold the very same double.
            const double blur = half[size_t(t <= c ? t : r.taps - 1 - t)] / sum;
            // The full sharpening kernel also sums to 1: the centre adds 1 + g and the blur takes
            // away g in total.
            r.kernels.push_back(second ? blur : (t == c ? 1 + g : 0) - g * blur);
        }
        // The pairs are filled in either way; for a filter without a second table the caller
        // passes a null pointer instead of them.
        r.pairs.push_back(-g);
        r.pairs.push_back(1 + g);
    }
    return r;
}

// Compares each tap with its mirror image from the outside in. The centre tap of an odd kernel has
// no partner and is not looked at.
bool symmetric(const std::vector<int32_t>& k, size_t from, size_t taps) {
    for (size_t i = 0; i < taps / 2; ++i)
        if (k[from + i] != k[from + taps - 1 - i]) return false;
    return true;
}

int32_t sum(const std::vector<int32_t>& k, size_t from, size_t taps) {
    int32_t s = 0;
    for (size_t i = 0; i < taps; ++i) s += k[from + i];
    return s;
}

// Narrows one stored kernel and its pair back to 16 bits and lets the processor's own expansion
// combine them, so that the test sees the full kernel and not its split form.
std::vector<int16_t> expanded(const FilterNumbers& n, size_t kernel, int32_t taps) {
    std::vector<int16_t> stored, full(static_cast<size_t>(taps));
    for (int32_t i = 0; i < taps; ++i) stored.push_back(int16_t(n.kernels[kernel * size_t(taps) + size_t(i)]));
    const int16_t pair[] = {int16_t(n.pairs[kernel * 2]), int16_t(n.pairs[kernel * 2 + 1])};
    kestra::FpExpandKernel(stored.data(), taps, pair, 9, full.data());
    return full;
}

} // namespace

class KestraDerivation : public KestraTest {};

TEST_F(KestraDerivation, RandomBlurKernelsStretchedAndReduced) {
    // A fixed seed makes each run see the same filters. The values come from rng() with a
    // remainder and not from the library's distributions, whose results may differ between
    // implementations.
    std::mt19937 rng(2024);
    const PSFFilter resampler = makeResampler(caller_, 64, {1.0, 0.8, 0.6, 0.4}, tent);
    int stretchSums = 0, stretchExceptions = 0, reduceSums = 0, reduceExceptions = 0, pairsChanged = 0;
    for (int round = 0; round < 60; ++round) {
        // Odd rounds use a second table and even ones do not, so each form gets 30 of the 60
        // rounds.
        const bool second = round % 2;
        const RandomFilter r = randomFilter(rng, second);
        const PSFFilter f = makeSharpening(caller_, r.levels, 1, r.taps, r.kernels, second ? &r.pairs : nullptr);
        const FilterNumbers source = filterNumbers(f, 2, 1, r.taps, second);

        // Factors run from 0.45 to 3.04, so both shrinking and stretching are covered. The tap
        // count must not fall below the source's even for factors under 1.
        const double s = 0.45 + double(rng() % 260) / 100.0;
        PSFFilter g = 0;
        ASSERT_EQ(PSFScaleSharpeningFilter(f, s, resampler, &g), PSFSuccess) << s;
        const int32_t N = attributeInt(g, PSFAttrTaps);
        ASSERT_EQ(N % 2, 1);
        ASSERT_GE(N, r.taps);
        const FilterNumbers stretched = filterNumbers(g, 2, 1, N, second);
        for (size_t l = 0; l < 2; ++l) {
            EXPECT_TRUE(symmetric(stretched.kernels, l * size_t(N), size_t(N))) << "stretch by " << s;
            // A changed sum is counted here and not failed at once. The limit is applied after all
            // rounds, when 120 stretched kernels have been seen.
            ++stretchSums;
            if (sum(stretched.kernels, l * size_t(N), size_t(N)) !=
                sum(source.kernels, l * size_t(r.taps), size_t(r.taps)))
                ++stretchExceptions;
        }
        if (second) {
            EXPECT_EQ(stretched.pairs, source.pairs) << "a stretch copies the second table";
        }

        // Picks an odd size from 3 up to taps - 2. With 5 taps the remainder is taken by 1, which
        // leaves 3 as the one choice.
        const int32_t M = 3 + 2 * int32_t(rng() % size_t((r.taps - 3) / 2));
        PSFFilter h = 0;
        ASSERT_EQ(PSFResetKernelSize(f, M, &h), PSFSuccess) << M;
        const FilterNumbers reduced = filterNumbers(h, 2, 1, M, second);
        for (size_t l = 0; l < 2; ++l) {
            EXPECT_TRUE(symmetric(reduced.kernels, l * size_t(M), size_t(M))) << r.taps << " to " << M;
            if (second) {
                // The reduced kernel is split anew; its full form stays symmetric.
                const std::vector<int16_t> full = expanded(reduced, l, M);
                EXPECT_TRUE(symmetric(std::vector<int32_t>(full.begin(), full.end()), 0, size_t(M)));
                // Counts the levels where the split produced a new pair. The check after the loop
                // needs at least one, or the rounds would not have exercised that path.
                if (reduced.pairs[l * 2] != source.pairs[l * 2] || reduced.pairs[l * 2 + 1] != source.pairs[l * 2 + 1])
                    ++pairsChanged;
            } else {
                // Sums are compared just for filters without a second table, since the stored
                // kernel of the other form is only one part of the split and its sum may change
                // with the pair.
                ++reduceSums;
                if (sum(reduced.kernels, l * size_t(M), size_t(M)) !=
                    sum(source.kernels, l * size_t(r.taps), size_t(r.taps)))
                    ++reduceExceptions;
            }
        }
        for (PSFFilter x : {f, g, h}) EXPECT_EQ(PSFFreeFilter(x), PSFSuccess);
    }
    // The sums hold whenever the spreading passes come within 3; the cases
    // where they do not are counted, and stay the exception.
    std::printf("sums kept: stretch %d of %d, reduction %d of %d; reduced pairs recomputed: %d\n",
                stretchSums - stretchExceptions, stretchSums, reduceSums - reduceExceptions, reduceSums, pairsChanged);
    // The exceptions may make up at most a tenth: 12 of the 120 stretched sums and 6 of the 60
    // reduced ones.
    EXPECT_LE(stretchExceptions * 10, stretchSums);
    EXPECT_LE(reduceExceptions * 10, reduceSums);
    EXPECT_GT(pairsChanged, 0);
    EXPECT_EQ(PSFFreeFilter(resampler), PSFSuccess);
}

// A 7-tap sharpening filter with a second table, rescaled by 2.5 with a
// 32-tap, 64-phase resampler of four levels and reset to 9 taps; and the same
// filter rescaled by 0.7, which falls between two levels of the resampler and
// so stretches the resampler's own kernels first.
TEST_F(KestraDerivation, GoldenDerivedFilters) {
    const PSFFilter resampler = makeResampler(caller_, 64, {1.0, 0.8, 0.6, 0.4}, tent);
    // Three levels of seven taps, each level symmetric and summing to 1; the two values of each
    // pair below also sum to 1.
    const std::vector<double> k = {0.02, 0.08, 0.2,  0.4, 0.2, 0.08, 0.02, 0.05, 0.1, 0.2, 0.3,
                                   0.2,  0.1,  0.05, 0.0, 0.1, 0.2,  0.4,  0.2,  0.1, 0.0};
    const std::vector<double> pairs = {-1.5, 2.5, -1.0, 2.0, -0.5, 1.5};
    const PSFFilter f = makeSharpening(caller_, {3, 2, 1}, 1, 7, k, &pairs);
    PSFFilter big = 0, nine = 0, small = 0;
    ASSERT_EQ(PSFScaleSharpeningFilter(f, 2.5, resampler, &big), PSFSuccess);
    // Resets the stretched filter and not the original, so a change in the stretch shows up in
    // both sets of golden numbers.
    ASSERT_EQ(PSFResetKernelSize(big, 9, &nine), PSFSuccess);
    ASSERT_EQ(PSFScaleSharpeningFilter(f, 0.7, resampler, &small), PSFSuccess);
    const int32_t bigTaps = attributeInt(big, PSFAttrTaps), smallTaps = attributeInt(small, PSFAttrTaps);
    const FilterNumbers a = filterNumbers(big, 3, 1, bigTaps, true);
    const FilterNumbers b = filterNumbers(nine, 3, 1, 9, true);
    const FilterNumbers c = filterNumbers(small, 3, 1, smallTaps, true);
    // With this variable set, the test prints the current numbers as C++ definitions. It does so
    // before the comparisons, so they appear even when the golden copy no longer matches.
    if (std::getenv("KESTRA_PRINT_GOLDEN")) {
        auto print = [](const char* name, const std::vector<int32_t>& v) {
            std::printf("const std::vector<int32_t> %s = {", name);
            for (size_t i = 0; i < v.size(); ++i) std::printf("%s%d", i ? ", " : "", v[i]);
            std::printf("};\n");
        };
        std::printf("constexpr int32_t kGoldenStretchedTaps = %d;\nconstexpr int32_t kGoldenSmallTaps = %d;\n", bigTaps,
                    smallTaps);
        print("kGoldenStretched", a.kernels);
        print("kGoldenStretchedPairs", a.pairs);
        print("kGoldenNine", b.kernels);
        print("kGoldenNinePairs", b.pairs);
        print("kGoldenSmall", c.kernels);
    }
    // The tap counts come first because they fix the lengths of the vectors below. Those are
    // compared as exact integers: a single coefficient off by one unit fails the test.
    EXPECT_EQ(bigTaps, golden::kGoldenStretchedTaps);
    EXPECT_EQ(smallTaps, golden::kGoldenSmallTaps);
    EXPECT_EQ(a.kernels, golden::kGoldenStretched);
    EXPECT_EQ(a.pairs, golden::kGoldenStretchedPairs);
    EXPECT_EQ(b.kernels, golden::kGoldenNine);
    EXPECT_EQ(b.pairs, golden::kGoldenNinePairs);
    EXPECT_EQ(c.kernels, golden::kGoldenSmall);
    for (PSFFilter x : {f, big, nine, small, resampler}) EXPECT_EQ(PSFFreeFilter(x), PSFSuccess);
}
