/*
 * Smooths colour noise in three planes in place and leaves them untouched while the settings are
 * inactive. Apply turns the planes into one luminance and two colour differences, then Clean
 * writes tidied differences to the work planes. Activity measures edges over the luminance and
 * both work planes, and Average uses that measure to decide which cleaned neighbours may be mixed.
 * Apply finally converts back and limits the results. The steps share the activity plane and the
 * row buffers, so their order is fixed and one object can serve only one call at a time.
 */
#include "ChromaFilter.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>

#include "IntOps.h"
#include "VqStatus.h"

namespace lumora {

namespace {

constexpr int kRowScratch = 9;

inline int16_t Min3(int16_t a, int16_t b, int16_t c) {
    const int16_t m = a < b ? a : b;
    return m < c ? m : c;
}
inline int16_t Max2(int16_t a, int16_t b) { return a > b ? a : b; }

// Results with none of bits 12-15 set stay; negatives become 0, the rest 4095.
inline int16_t Limit12(int32_t v) {
    // The wrap comes before the test: 5000 has bit 12 set and becomes 4095, -3 becomes 0, but
    // 40000 wraps to a negative value and also becomes 0.
    const int16_t s = wrap16(v);
    return (s & 0xF000) == 0 ? s : (s < 0 ? int16_t(0) : int16_t(4095));
}

inline int16_t LimitTo(int32_t v, int16_t maximum) {
    v = v < 0 ? 0 : v;
    return int16_t(v > maximum ? maximum : v);
}

// out := 3x3 minimum of in at every sample at least border samples from the
// plane's edges; tmp holds one row of column minima.
inline void Minimum3x3(const int16_t* in, int16_t* out, int16_t* __restrict tmp, int width, int height, int border) {
    const ptrdiff_t W = width;
    for (int y = border; y < height - border; ++y) {
        const int16_t* __restrict a = in + (y - 1) * W;
        const int16_t* __restrict b = in + y * W;
        const int16_t* __restrict c = in + (y + 1) * W;
        // Column minima cover the full width because the second pass also reads the columns left
        // and right of each sample. Two passes of three replace nine comparisons per sample;
        // border must be at least 1.
        for (int x = 0; x < width; ++x) tmp[x] = Min3(a[x], b[x], c[x]);
        int16_t* __restrict row = out + y * W;
        for (int x = border; x < width - border; ++x) row[x] = Min3(tmp[x - 1], tmp[x], tmp[x + 1]);
    }
}

} // namespace

ChromaFilter::ChromaFilter() = default;

ChromaFilter::~ChromaFilter() = default;

// Only the pointer is kept, so the settings must outlive their use here, and later changes to them
// take effect at the next call.
uint32_t ChromaFilter::SetSettings(const ChromaSettings* settings) {
    settings_ = settings;
    return 0;
}

// The array needs at least four entries. The margin is added to what is there, so calling twice on
// the same array widens it twice.
uint32_t ChromaFilter::AddMargins(int32_t* margins) const {
    if (!settings_ || !margins) return VQ_ERR_BAD_HANDLE;
    if (IsActive(*settings_)) {
        margins[2] += kMargin;
        margins[3] += kMargin;
    }
    return 0;
}

// Grows a plane but never shrinks it, and old contents are lost on growth. Capacity counts bytes,
// two per sample. On failure the plane is empty and the capacity 0, so the next call tries again.
bool ChromaFilter::Reserve(std::unique_ptr<int16_t[]>& plane, uint32_t& capacity, uint32_t bytes) {
    if (capacity >= bytes && plane) return true;
    plane.reset(new (std::nothrow) int16_t[bytes / 2]);
    capacity = plane ? bytes : 0;
    return plane != nullptr;
}

// Open-close of one colour-difference plane d with work plane w. The activity plane
// serves as the row buffer of the separable minimum and maximum: it is rebuilt
// from scratch afterwards.
void ChromaFilter::Clean(int16_t* d, int16_t* w, int width, int height) {
    // The radii 1, 2, 1 join an opening and a closing into three passes. A lone high sample
    // vanishes in the first minimum. A lone low sample grows to 3x3 there, but the 5x5 maximum
    // reaches past it and fills it, and the last minimum undoes the extra growth. The result is in
    // w; d is left holding the intermediate maximum.
    const ptrdiff_t W = width;
    int16_t* __restrict tmp = reinterpret_cast<int16_t*>(activity_.get());
    // Samples no window reaches keep their colour difference, so every sample of
    // the work plane is defined.
    std::memcpy(w, d, size_t(W) * sizeof(int16_t));
    std::memcpy(w + (height - 1) * W, d + (height - 1) * W, size_t(W) * sizeof(int16_t));
    for (int y = 1; y < height - 1; ++y) {
        w[y * W] = d[y * W];
        w[y * W + W - 1] = d[y * W + W - 1];
    }
    // W := 3x3 minimum of D inside a 1-sample border.
    Minimum3x3(d, w, tmp, width, height, 1);
    // D := 5x5 maximum of W inside a 3-sample border.
    for (int y = 3; y < height - 3; ++y) {
        // The maximum reads two samples away and the first minimum is valid from one sample
        // inside, hence the border of 3; the closing minimum reads one further, hence 4.
        const int16_t* __restrict r0 = w + (y - 2) * W;
        const int16_t* __restrict r1 = w + (y - 1) * W;
        const int16_t* __restrict r2 = w + y * W;
        const int16_t* __restrict r3 = w + (y + 1) * W;
        const int16_t* __restrict r4 = w + (y + 2) * W;
        for (int x = 0; x < width; ++x) tmp[x] = Max2(Max2(Max2(r0[x], r1[x]), Max2(r2[x], r3[x])), r4[x]);
        int16_t* __restrict out = d + y * W;
        for (int x = 3; x < width - 3; ++x)
            out[x] = Max2(Max2(Max2(tmp[x - 2], tmp[x - 1]), Max2(tmp[x], tmp[x + 1])), tmp[x + 2]);
    }
    // W := 3x3 minimum of D inside a 4-sample border.
    Minimum3x3(d, w, tmp, width, height, 4);
}

// Edge activity from column and row sums: Gh and Gv come from vertical sums of
// five rows and from differences of the rows two and one away.
void ChromaFilter::Activity(const int16_t* yPlane, const int16_t* w1, const int16_t* w2, int width, int height) {
    const ptrdiff_t W = width;
    // Clean used the start of this plane as scratch, and the terms below are added up over three
    // planes, so it must start at zero. Samples within five of an edge keep that zero.
    std::memset(activity_.get(), 0, size_t(W) * size_t(height) * sizeof(uint16_t));
    int32_t* __restrict sum5 = rows_.get();
    int32_t* __restrict sumW = rows_.get() + W;
    int32_t* __restrict diff2 = rows_.get() + 2 * W;
    int32_t* __restrict diff1 = rows_.get() + 3 * W;
    for (const int16_t* p : {yPlane, w1, w2}) {
        for (int y = 5; y < height - 5; ++y) {
            const int16_t* __restrict m2 = p + (y - 2) * W;
            const int16_t* __restrict m1 = p + (y - 1) * W;
            const int16_t* __restrict c0 = p + y * W;
            const int16_t* __restrict p1 = p + (y + 1) * W;
            const int16_t* __restrict p2 = p + (y + 2) * W;
            for (int x = 0; x < width; ++x) {
                const int32_t inner = int32_t(m1[x]) + c0[x] + p1[x];
                sum5[x] = inner + m2[x] + p2[x];
                sumW[x] = 2 * inner + m2[x] + p2[x];
                diff2[x] = int32_t(p2[x]) - m2[x];
                diff1[x] = int32_t(p1[x]) - m1[x];
            }
            uint16_t* __restrict a = activity_.get() + y * W;
            for (int x = 5; x < width - 5; ++x) {
                // The columns left of the sample minus those on the right, with weights 1 for the
                // outer column and 1, 2, 2, 2, 1 for the inner one; gv is the same pattern turned
                // by 90 degrees. Each side weighs 5 + 8 = 13, which the division below takes out.
                const int32_t gh = sum5[x - 2] + sumW[x - 1] - sum5[x + 2] - sumW[x + 1];
                const int32_t gv = diff2[x - 2] + diff2[x - 1] + diff2[x] + diff2[x + 1] + diff2[x + 2] + diff1[x - 2] +
                                   2 * (diff1[x - 1] + diff1[x] + diff1[x + 1]) + diff1[x + 2];
                // Rounded double of the mean differences: a vertical step from 0 to 100 just right
                // of the sample gives gh = -1300, gv = 0 and (2600 + 6) / 13 = 200.
                const uint32_t term = (2u * uint32_t(std::abs(gh) + std::abs(gv)) + 6u) / 13u;
                const uint32_t total = a[x] + term;
                a[x] = uint16_t(total > 65535u ? 65535u : total);
            }
        }
    }
}

// Every ray is walked for a whole row at once: a per-column flag stays set while
// the ray's samples keep a similar activity, so the loops have no branch.
void ChromaFilter::Average(int16_t* c1, int16_t* c2, const int16_t* w1, const int16_t* w2, int width, int height) {
    static constexpr int kRays[8][2] = {{0, 1}, {1, 1}, {1, 0}, {1, -1}, {0, -1}, {-1, -1}, {-1, 0}, {-1, 1}};
    const ptrdiff_t W = width;
    int32_t* __restrict sum1 = rows_.get();
    int32_t* __restrict sum2 = rows_.get() + W;
    int32_t* __restrict count = rows_.get() + 2 * W;
    int32_t* __restrict alive = rows_.get() + 3 * W;
    // Rays reach four samples, so from a margin of 10 they read no closer than six samples to an
    // edge, inside the area where Activity computed values. Nearer the edges, c1 and c2 keep what
    // Clean left in them.
    const int m = ChromaFilter::kMargin;
    for (int y = m; y < height - m; ++y) {
        const uint16_t* __restrict a = activity_.get() + y * W;
        for (int x = m; x < width - m; ++x) {
            sum1[x] = w1[y * W + x];
            sum2[x] = w2[y * W + x];
            count[x] = 1;
        }
        for (const auto& ray : kRays) {
            for (int x = m; x < width - m; ++x) alive[x] = -1;
            for (int step = 1; step <= 4; ++step) {
                const ptrdiff_t off = (y + step * ray[0]) * W + step * ray[1];
                const uint16_t* __restrict b = activity_.get() + off;
                const int16_t* __restrict v1 = w1 + off;
                const int16_t* __restrict v2 = w2 + off;
                for (int x = m; x < width - m; ++x) {
                    // One unsigned comparison tests both ends, since a negative difference turns
                    // into a huge number. With a = 100, activities from 37 to 164 pass; the range
                    // is lopsided, 63 below and 64 above.
                    const uint32_t gap = uint32_t(int32_t(a[x]) + 64 - int32_t(b[x]));
                    // The mask is all ones or zero, and once zero it stays zero for the rest of
                    // the ray, so a similar sample behind an edge is not mixed in. Subtracting -1
                    // from the count adds one.
                    const int32_t take = alive[x] & (gap <= 127u ? -1 : 0);
                    alive[x] = take;
                    sum1[x] += v1[x] & take;
                    sum2[x] += v2[x] & take;
                    count[x] -= take;
                }
            }
        }
        int16_t* __restrict o1 = c1 + y * W;
        int16_t* __restrict o2 = c2 + y * W;
        for (int x = m; x < width - m; ++x) {
            // Sums stay far below 2^52: the double quotient truncates to the integer one.
            const double n = double(count[x]);
            // Half the count is added before truncation toward zero, so negative means do not
            // round like positive ones: a sum of 8 over 3 gives 3, but -8 over 3 gives -2. Inputs
            // come from the work planes, so writing here cannot affect later samples.
            o1[x] = int16_t(int32_t(double(sum1[x] + (count[x] >> 1)) / n));
            o2[x] = int16_t(int32_t(double(sum2[x] + (count[x] >> 1)) / n));
        }
    }
}

uint32_t ChromaFilter::Apply(int16_t* plane0, int16_t* plane1, int16_t* plane2, int32_t width, int32_t height, int32_t,
                             int32_t) {
    if (!settings_) return VQ_ERR_BAD_HANDLE;
    if (!IsActive(*settings_)) return 0;
    if (width <= 0 || height <= 0) return 0;
    if (!plane0 || !plane1 || !plane2) return VQ_ERR_NULL_PLANES;
    const uint64_t bytes = uint64_t(width) * uint64_t(height) * 2u;
    // This bound keeps the byte count within 32 bits for planeBytes_ and the capacities.
    if (bytes > 0x7FFFFFFFu) return VQ_ERR_PROCESS_NO_MEMORY;
    plane0_ = plane0;
    plane1_ = plane1;
    plane2_ = plane2;
    width_ = width;
    height_ = height;
    planeBytes_ = uint32_t(bytes);
    // If either work plane cannot be had, both are released and their capacities cleared, so no
    // stale size outlives its memory. The image planes are not yet changed at this point.
    if (!Reserve(work1_, work1Capacity_, planeBytes_) || !Reserve(work2_, work2Capacity_, planeBytes_)) {
        work1_.reset();
        work2_.reset();
        work1Capacity_ = work2Capacity_ = 0;
        return VQ_ERR_PROCESS_NO_MEMORY;
    }
    if (activityCapacity_ < planeBytes_ || !activity_) {
        activity_.reset(new (std::nothrow) uint16_t[planeBytes_ / 2]);
        activityCapacity_ = activity_ ? planeBytes_ : 0;
        if (!activity_) {
            work1_.reset();
            work2_.reset();
            work1Capacity_ = work2Capacity_ = 0;
            return VQ_ERR_PROCESS_NO_MEMORY;
        }
    }
    // Offsets into this buffer use the current width, so a buffer made for a wider strip serves
    // narrower ones too.
    if (!rows_ || rowsWidth_ < width) {
        rows_.reset(new (std::nothrow) int32_t[size_t(kRowScratch) * size_t(width)]);
        rowsWidth_ = rows_ ? width : 0;
        if (!rows_) return VQ_ERR_PROCESS_NO_MEMORY;
    }

    const size_t n = size_t(width) * size_t(height);
    const bool second = settings_->layout == 1;
    int16_t* __restrict p0 = plane0;
    int16_t* __restrict p1 = plane1;
    int16_t* __restrict p2 = plane2;
    if (!second) {
        for (size_t i = 0; i < n; ++i) {
            const int32_t a = p0[i], b = p1[i], c = p2[i];
            // For a, b, c = 100, 200, 120 this gives luminance 155 and differences 45 and 10; the
            // way back gives 155 - 45 - 10 = 100, 155 + 45 = 200 and 155 - 45 + 10 = 120.
            p0[i] = wrap16(asr32(a + 2 * b + c + 2, 2));
            p1[i] = wrap16(asr32(2 * b - a - c + 2, 2));
            p2[i] = wrap16(asr32(c - a + 1, 1));
        }
    } else {
        for (size_t i = 0; i < n; ++i) {
            const int32_t a = p0[i], b = p1[i], c = p2[i];
            // The rounded half is recovered later from c - b: b = 100 and c = 103 give y = 102 and
            // difference 3, and then (204 - 3) >> 1 = 100 and (204 + 3) >> 1 = 103.
            const int32_t y = asr32(b + c + 1, 1);
            p0[i] = wrap16(y);
            p1[i] = wrap16(y - a);
            p2[i] = wrap16(c - b);
        }
    }

    Clean(plane1, work1_.get(), width, height);
    Clean(plane2, work2_.get(), width, height);
    Activity(plane0, work1_.get(), work2_.get(), width, height);

    const uint32_t sensitivity = uint32_t(settings_->sensitivity);
    // Zero sensitivity skips the ray average: the cleaned differences are used as they are.
    if (sensitivity == 0) {
        std::memcpy(plane1, work1_.get(), n * sizeof(int16_t));
        std::memcpy(plane2, work2_.get(), n * sizeof(int16_t));
    } else {
        if (sensitivity != 64) {
            // Scale factor with 16 fraction bits. The accepted gap in Average is fixed, so the
            // activity is scaled instead: sensitivity 128 gives 32768 and halves it, which lets
            // rays cross edges about twice as strong.
            const uint64_t k = uint64_t((64.0 / double(sensitivity)) * 65536.0);
            uint16_t* __restrict a = activity_.get();
            // A scaled activity past 16 bits saturates: wrapping would make the
            // busiest samples look flat.
            for (size_t i = 0; i < n; ++i) {
                const uint64_t v = (uint64_t(a[i]) * k) >> 16;
                a[i] = uint16_t(v > 65535u ? 65535u : v);
            }
        }
        Average(plane1, plane2, work1_.get(), work2_.get(), width, height);
    }

    if (!second) {
        for (size_t i = 0; i < n; ++i) {
            const int32_t y = p0[i], c1 = p1[i], c2 = p2[i];
            p0[i] = Limit12(y - c1 - c2);
            p1[i] = Limit12(y + c1);
            p2[i] = Limit12(y - c1 + c2);
        }
    } else {
        const int16_t top = maximum_;
        for (size_t i = 0; i < n; ++i) {
            const int32_t y = p0[i], c1 = p1[i], c2 = p2[i];
            p0[i] = LimitTo(y - c1, top);
            p1[i] = LimitTo(asr32(2 * y - c2, 1), top);
            p2[i] = LimitTo(asr32(c2 + 2 * y, 1), top);
        }
    }
    return 0;
}

} // namespace lumora
