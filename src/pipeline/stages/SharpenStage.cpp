/*
 * Sharpens planes in place: Apply derives a detail value per sample from plane2 with a 5x5 kernel,
 * passes it through a coring table and adds the result to all three planes in mode 0 or to plane2
 * alone in mode 2. The public fields are the input and have to be set before the first Apply,
 * which builds the table and, if kernelClass is 0, classifies the kernel; both are kept for later
 * calls. The static preset and level functions only fill in the caller's variables and touch no
 * stage.
 */
#include "SharpenStage.h"

#include <cmath>
#include <cstddef>
#include <memory>
#include <new>

#include "IntOps.h"
#include "VqStatus.h"

namespace lumora {

namespace {

struct Preset {
    int16_t levelDivisors[3];
};

// The taps add up to 0, so a flat area gives detail 0. The zero pattern and the eight -1 taps put
// this kernel in class 5 or 6.
constexpr int16_t kPresetKernel[25] = {-1, 0,  -1, 0, -1, 0, 0, 0,  0, 0,  -1, 0, 8,
                                       0,  -1, 0,  0, 0,  0, 0, -1, 0, -1, 0,  -1};
// Gain, coreLow, coreHigh, linearEnd, cutoff. Details up to 5 give 0, 6 gives (6 - 5) / (10 - 5) *
// 10 = 2, 10 gives 10, and from there the detail passes unchanged up to 2046. At 2047 the cutoff
// test wins and gives 0, which the lookup's clamp extends to all larger details.
constexpr int32_t kPresetCoring[5] = {1, 5, 10, 2047, 2047};
constexpr Preset kStrong{{32, 16, 8}};
constexpr Preset kMedium{{16, 8, 4}};
constexpr Preset kModel18{{8, 10, 16}};
// Indexed by model id; a null entry means the model has no preset.
constexpr const Preset* kPresets[23] = {nullptr,  nullptr,  nullptr,   nullptr,  nullptr,  nullptr,  nullptr,  nullptr,
                                        nullptr,  nullptr,  nullptr,   &kStrong, &kStrong, &kStrong, &kMedium, &kMedium,
                                        &kStrong, &kMedium, &kModel18, &kMedium, &kMedium, &kStrong, &kStrong};

struct Band {
    int32_t value, low, high;
};
// Levels 0 to 16 belong to no band; MapLevel turns them into 0.
constexpr Band kBands[3] = {{33, 17, 49}, {67, 50, 83}, {100, 84, 100}};

int16_t RoundHalfAway(double v) {
    const double r = std::round(v);
    // Out-of-range values wrap as a 16-bit store would; never convert beyond int range.
    const double limited = r < -2147483648.0 ? -2147483648.0 : (r > 2147483647.0 ? 2147483647.0 : r);
    return wrap16(int32_t(int64_t(limited)));
}

} // namespace

// The order here is the index order of Parameter(). The pointers lead into this very object, so a
// memberwise copy would still point at the old one. Their types differ: width and height are
// 16-bit unsigned, kernelBlock is a 16-bit array, the rest are 32-bit.
SharpenStage::SharpenStage()
    : parameters_{&width, &height, &mode, kernelBlock, &divisor, &gain, &coreLow, &coreHigh, &linearEnd, &cutoff} {}

SharpenStage::~SharpenStage() = default;

// Fills T for 0 to 2047 in rising order and mirrors each value with its sign flipped. The rising
// order matters, since the fade-out reads an entry stored earlier.
void SharpenStage::BuildCoringTable(int16_t* table, int32_t gain, int32_t coreLow, int32_t coreHigh, int32_t linearEnd,
                                    int32_t cutoff) {
    int16_t* t = table + 2048;
    for (int32_t i = 0; i <= 2047; ++i) {
        double v;
        // The order of the tests also guards the divisions below: the ramp is reached only if
        // coreHigh > coreLow, the fade only if linearEnd < cutoff.
        if (i <= coreLow || i >= cutoff) {
            v = 0;
        } else if (i <= coreHigh) {
            // In double: stored coring values may lie anywhere in 32 bits.
            v = (double(i) - double(coreLow)) / (double(coreHigh) - double(coreLow)) * (double(gain) * coreHigh);
        } else if (i <= linearEnd) {
            v = double(gain) * i;
        } else {
            // linearEnd < i here, so its entry is already stored when it lies in the table.
            const double atEnd = linearEnd >= 0 ? t[linearEnd] : 0.0;
            // A straight line from the stored value at linearEnd down to 0 at cutoff. With gain 1,
            // linearEnd 100 and cutoff 200, detail 150 gives 100 / -100 * -50 = 50.
            v = atEnd / (double(linearEnd) - double(cutoff)) * (double(i) - double(cutoff));
        }
        t[i] = RoundHalfAway(v);
        // Detail 0 has no mirror: mirroring it would flip the sign of T(0), which
        // is not 0 when coreLow is negative.
        if (i > 0) t[-i] = wrap16(-int32_t(t[i]));
    }
    table[0] = t[-2047]; // never looked up
}

// The clamp keeps the index within 1 to 4095 whatever the detail.
int16_t SharpenStage::CoringLookup(const int16_t* table, int32_t detail) {
    const int32_t d = detail < -2047 ? -2047 : (detail > 2047 ? 2047 : detail);
    return table[d + 2048];
}

// Even classes mean a power-of-two divisor, which DetailRows handles by shifting. Classes 3 and up
// have zeros in every odd row and column; 5 and 6 also have -1 in the eight outer taps left, with
// a free centre. Symmetry is not tested, though the sums rely on it.
int32_t SharpenStage::ClassifyKernel(const int16_t* k, int32_t divisor) {
    const bool powerOfTwo = divisor > 0 && (divisor & (divisor - 1)) == 0;
    bool sparse = true;
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 5; ++c)
            if (((r & 1) || (c & 1)) && k[r * 5 + c] != 0) sparse = false;
    bool minusOnes = true;
    for (int i : {0, 2, 4, 10, 14, 20, 22, 24}) minusOnes &= k[i] == -1;
    if (!sparse) return powerOfTwo ? 2 : 1;
    if (!minusOnes) return powerOfTwo ? 4 : 3;
    return powerOfTwo ? 6 : 5;
}

namespace {

// Detail rows of plane2. The kernel class decides the sum once per strip; every
// loop is branch-free over a row. Sums wrap in 32 bits as the fixed-point rules do.
struct Taps {
    // The digits are row and column in the kernel, with the centre at 2, 2. These six stand for
    // all 25 taps, as mirrored and transposed positions share a value.
    int32_t k22, k23, k24, k33, k34, k44;
};

// Writes only samples at least two away from every edge; the rest of detail stays untouched and
// must not be read.
void DetailRows(const int16_t* p, int16_t* detail, int32_t* __restrict sums, int w, int h, int kernelClass,
                const Taps& k, int32_t divisor) {
    const bool shifted = kernelClass % 2 == 0;
    // A shifted class has a power-of-two divisor (checked by the caller).
    const uint32_t shift = [&] {
        uint32_t e = 0;
        if (shifted) lumora::intLog2(divisor, e);
        return e;
    }();
    for (int y = 2; y < h - 2; ++y) {
        const int16_t* __restrict m2 = p + size_t(y - 2) * w;
        const int16_t* __restrict m1 = p + size_t(y - 1) * w;
        const int16_t* __restrict c0 = p + size_t(y) * w;
        const int16_t* __restrict p1 = p + size_t(y + 1) * w;
        const int16_t* __restrict p2 = p + size_t(y + 2) * w;
        int16_t* __restrict out = detail + size_t(y) * w;
        if (kernelClass >= 5) {
            for (int x = 2; x < w - 2; ++x) {
                const uint32_t ring = uint32_t(c0[x - 2]) + uint32_t(c0[x + 2]) + uint32_t(m2[x]) + uint32_t(p2[x]) +
                                      uint32_t(m2[x - 2]) + uint32_t(m2[x + 2]) + uint32_t(p2[x - 2]) +
                                      uint32_t(p2[x + 2]);
                // Negative samples become large unsigned numbers, yet the sum modulo 2^32 converts
                // back to the right signed value. A centre of 100 among neighbours of 90 with k22
                // = 8 gives 800 - 720 = 80, and a divisor of 16 makes that detail 5.
                sums[x] = int32_t(uint32_t(k.k22) * uint32_t(c0[x]) - ring);
            }
        } else if (kernelClass >= 3) {
            for (int x = 2; x < w - 2; ++x) {
                const uint32_t cross = uint32_t(c0[x - 2]) + uint32_t(c0[x + 2]) + uint32_t(m2[x]) + uint32_t(p2[x]);
                const uint32_t corner =
                    uint32_t(m2[x - 2]) + uint32_t(m2[x + 2]) + uint32_t(p2[x - 2]) + uint32_t(p2[x + 2]);
                sums[x] =
                    int32_t(uint32_t(k.k22) * uint32_t(c0[x]) + uint32_t(k.k24) * cross + uint32_t(k.k44) * corner);
            }
        } else {
            for (int x = 2; x < w - 2; ++x) {
                const uint32_t n1 = uint32_t(c0[x - 1]) + uint32_t(c0[x + 1]) + uint32_t(m1[x]) + uint32_t(p1[x]);
                const uint32_t n2 = uint32_t(c0[x - 2]) + uint32_t(c0[x + 2]) + uint32_t(m2[x]) + uint32_t(p2[x]);
                const uint32_t d1 =
                    uint32_t(m1[x - 1]) + uint32_t(m1[x + 1]) + uint32_t(p1[x - 1]) + uint32_t(p1[x + 1]);
                // The eight samples one step away along one axis and two along the other, all
                // weighted by k34.
                const uint32_t kn = uint32_t(m1[x - 2]) + uint32_t(m1[x + 2]) + uint32_t(p1[x - 2]) +
                                    uint32_t(p1[x + 2]) + uint32_t(m2[x - 1]) + uint32_t(m2[x + 1]) +
                                    uint32_t(p2[x - 1]) + uint32_t(p2[x + 1]);
                const uint32_t d2 =
                    uint32_t(m2[x - 2]) + uint32_t(m2[x + 2]) + uint32_t(p2[x - 2]) + uint32_t(p2[x + 2]);
                sums[x] = int32_t(uint32_t(k.k22) * uint32_t(c0[x]) + uint32_t(k.k23) * n1 + uint32_t(k.k24) * n2 +
                                  uint32_t(k.k33) * d1 + uint32_t(k.k34) * kn + uint32_t(k.k44) * d2);
            }
        }
        // The two branches round differently below zero: for a sum of -9 and a divisor of 8 the
        // shift gives -2, while division would give -1. The class therefore affects results, not
        // just speed.
        if (shifted) {
            for (int x = 2; x < w - 2; ++x) out[x] = wrap16(asr32(sums[x], shift));
        } else {
            // Divides in 64 bits because the lowest 32-bit value divided by -1 does not fit in 32.
            for (int x = 2; x < w - 2; ++x) out[x] = wrap16(int32_t(int64_t(sums[x]) / divisor));
        }
    }
}

} // namespace

// The limit stays in the object and also holds for later plain Apply calls. Only mode 2 uses it.
uint32_t SharpenStage::ApplyWithMaximum(int16_t* plane1, int16_t* plane2, int16_t* plane3, int16_t max) {
    maximum = max;
    return Apply(plane1, plane2, plane3);
}

// An inactive mode, a zero divisor or a too small image returns 0 before the plane pointers are
// checked. Errors are all returned before any plane is changed.
uint32_t SharpenStage::Apply(int16_t* plane1, int16_t* plane2, int16_t* plane3) {
    if (mode != 0 && mode != 2) return 0;
    // No divisor means no sharpening; planes below the kernel size have no interior.
    if (divisor == 0 || width < 5 || height < 5) return 0;
    if (!plane2 || (mode == 0 && (!plane1 || !plane3))) return VQ_ERR_NULL_PLANES;
    // Built once per object: later changes to gain or the coring limits do not reach the table.
    if (!coringTable_) {
        coringTable_.reset(new (std::nothrow) int16_t[4096]);
        if (!coringTable_) return VQ_ERR_PROCESS_NO_MEMORY;
        BuildCoringTable(coringTable_.get(), gain, coreLow, coreHigh, linearEnd, cutoff);
    }
    const int w = width, h = height;
    const size_t n = size_t(w) * size_t(h);
    // Left uninitialised; the loop below reads only the interior that DetailRows fills.
    std::unique_ptr<int16_t[]> detail(new (std::nothrow) int16_t[n]);
    std::unique_ptr<int16_t[]> correction(new (std::nothrow) int16_t[size_t(w)]);
    std::unique_ptr<int32_t[]> sums(new (std::nothrow) int32_t[size_t(w)]);
    if (!detail || !correction || !sums) return VQ_ERR_PROCESS_NO_MEMORY;
    if (kernelClass == 0) kernelClass = ClassifyKernel(kernelBlock + 3, divisor);
    const bool shifted = kernelClass % 2 == 0;
    // Can fail when a kernelClass kept from an earlier call, or set from outside, is even but the
    // present divisor is no power of two.
    if (shifted && !(divisor > 0 && (divisor & (divisor - 1)) == 0)) return VQ_ERR_BAD_FILE;

    const int16_t* k = kernelBlock + 3;
    const Taps taps{k[12], k[13], k[14], k[18], k[19], k[24]};
    // All detail is computed before the first sample is changed, since each sum reads plane2 two
    // rows up and down.
    DetailRows(plane2, detail.get(), sums.get(), w, h, kernelClass, taps, divisor);

    // Border samples have detail 0 and so get T(0).
    const int16_t atZero = coringTable_[2048];
    const int16_t top = maximum;
    int16_t* __restrict corr = correction.get();
    for (int y = 0; y < h; ++y) {
        const bool inner = y >= 2 && y < h - 2;
        const int16_t* d = detail.get() + size_t(y) * w;
        for (int x = 0; x < w; ++x) corr[x] = atZero;
        if (inner)
            for (int x = 2; x < w - 2; ++x) corr[x] = CoringLookup(coringTable_.get(), d[x]);
        int16_t* __restrict q2 = plane2 + size_t(y) * w;
        if (mode == 0) {
            int16_t* __restrict q1 = plane1 + size_t(y) * w;
            int16_t* __restrict q3 = plane3 + size_t(y) * w;
            for (int x = 0; x < w; ++x) {
                // The sum wraps to 16 bits first and negatives then become 0: 30000 + 5000 wraps
                // to -30536 and is stored as 0.
                const int16_t a = wrap16(int32_t(q1[x]) + corr[x]);
                const int16_t b = wrap16(int32_t(q2[x]) + corr[x]);
                const int16_t c = wrap16(int32_t(q3[x]) + corr[x]);
                q1[x] = a < 0 ? int16_t(0) : a;
                q2[x] = b < 0 ? int16_t(0) : b;
                q3[x] = c < 0 ? int16_t(0) : c;
            }
        } else {
            for (int x = 0; x < w; ++x) {
                // Added in 32 bits and then limited, so with a maximum of 4095 a sample of 4090
                // plus 10 stores 4095.
                int32_t v = int32_t(q2[x]) + corr[x];
                v = v < 0 ? 0 : v;
                q2[x] = int16_t(v > top ? top : v);
            }
        }
    }
    return 0;
}

// Outputs are written only once every check has passed. kernelBlock needs room for 28 values; the
// divisor is not among the outputs, so the caller has to set it separately.
uint32_t SharpenStage::GetPresetParameters(int16_t* kernelBlock, int32_t* gain, int32_t* coreLow, int32_t* coreHigh,
                                           int32_t* linearEnd, int32_t* cutoff, int modelId) {
    if (modelId < 0 || modelId >= 23 || !kPresets[modelId]) return VQ_ERR_BAD_HANDLE;
    if (!kernelBlock || !gain || !coreLow || !coreHigh || !linearEnd || !cutoff) return VQ_ERR_BAD_HANDLE;
    const Preset& p = *kPresets[modelId];
    for (int i = 0; i < 3; ++i) kernelBlock[i] = p.levelDivisors[i];
    for (int i = 0; i < 25; ++i) kernelBlock[3 + i] = kPresetKernel[i];
    *gain = kPresetCoring[0];
    *coreLow = kPresetCoring[1];
    *coreHigh = kPresetCoring[2];
    *linearEnd = kPresetCoring[3];
    *cutoff = kPresetCoring[4];
    return 0;
}

// Snaps a level of 0 to 100 to its band's value and returns in band the index of the matching
// level divisor.
uint32_t SharpenStage::MapLevel(const int16_t* kernelBlock, int32_t* level, int32_t* band) {
    if (!kernelBlock || !level || !band) return VQ_ERR_BAD_HANDLE;
    if (*level < 0 || *level > 100) {
        *level = 0;
        *band = 0;
        return VQ_ERR_VALUE_OUT_OF_RANGE;
    }
    // Pairs low levels with the large divisor, whichever way the divisors are sorted. Level 40
    // becomes 33 in both cases: with {32, 16, 8} it gets band 0 and so 32, with {8, 10, 16} band 2
    // and so 16.
    const bool listed = kernelBlock[0] > kernelBlock[2];
    for (int pos = 0; pos < 3; ++pos) {
        const Band& b = kBands[listed ? pos : 2 - pos];
        if (*level >= b.low && *level <= b.high) {
            *level = b.value;
            *band = pos;
            return 0;
        }
    }
    *level = 0;
    *band = 0;
    // Levels below 17 end here as level 0, band 0 and success, unlike out-of-range levels, which
    // store the same zeros but return an error.
    return 0;
}

} // namespace lumora
