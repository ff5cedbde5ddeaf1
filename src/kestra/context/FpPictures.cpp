/*
 * Geometry and plane copying for pictures: sizes in bits, rectangle arithmetic, where a plane's
 * buffer lies within its picture, and a threaded copy of one plane. Rectangles are half open, with
 * x1 and y1 just past the last sample. FpPictureBufferRect works out the placement one axis at a
 * time, and FpCopyPlane needs such a rectangle to turn picture coordinates into addresses in the
 * source buffer.
 */
#include "FpPictures.h"

#include <WorkerPool.h>

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace kestra {

int32_t FpSampleBits(int32_t type) {
    switch (type) {
    case PSFSample8: return 8;
    case PSFSample16:
    case PSFSample16b: return 16;
    // The bits in use, not the bits stored; FpCopyPlane therefore steps by FpSampleBytes instead.
    case PSFSample12in16: return 12;
    default: return -1;
    }
}

int32_t FpPictureExtent(const PSFPicture* p, PSFRect* out) {
    if (!p || !out) return -1;
    *out = PSFRect{0, 0, p->width, p->height};
    return 1;
}

void FpIntersectRect(const PSFRect* a, const PSFRect* b, PSFRect* out) {
    if (!a || !b || !out) return;
    PSFRect r{std::max(a->x0, b->x0), std::max(a->y0, b->y0), std::min(a->x1, b->x1), std::min(a->y1, b->y1)};
    // Rectangles that do not meet collapse to an empty one instead of a reversed one: 0..10 and
    // 20..30 first give 20..10, then 10..10.
    r.x0 = std::min(r.x0, r.x1);
    r.y0 = std::min(r.y0, r.y1);
    *out = r;
}

void FpOffsetRect(PSFRect& r, int32_t dx, int32_t dy) {
    r.x0 += dx;
    r.y0 += dy;
    r.x1 += dx;
    r.y1 += dy;
}

PSFRect FpTransposeRect(const PSFRect& r) { return PSFRect{r.y0, r.x0, r.y1, r.x1}; }

namespace {
// One axis of a whole picture's buffer: n samples for the span lo..hi of a picture
// of the given limit.
FpStatus bufferSpan(int64_t n, int64_t lo, int64_t hi, int64_t limit, int32_t taps, int64_t& start) {
    // A buffer larger than the span has to be placed by rule. Within half a kernel of the
    // picture's start it begins at 0, near the far end it stops at the limit, and elsewhere the
    // surplus is split evenly. With 20 samples for 100..110, 8 taps and a limit of 1000, it starts
    // at 100 - 5 = 95; with a limit of 112 it starts at 92.
    const int64_t w = hi - lo;
    if (n < w) return FpBadPlaneBuffers;
    if (n == w) {
        start = lo;
    } else if (lo < taps / 2) {
        start = 0;
        if (n > limit) return FpBadPlaneBuffers;
    } else if (limit - taps / 2 < hi) {
        start = limit - n;
        if (start < 0) return FpBadPlaneBuffers;
    } else {
        start = lo - (n - w) / 2;
    }
    return FpOk;
}
} // namespace

FpStatus FpPictureBufferRect(const PSFPicture& p, FpScaleMode mode, int32_t taps, PSFRect& out) {
    if (FpIsOneAxisStrip(mode)) {
        out = PSFRect{0, 0, p.width, p.height};
        return FpOk;
    }
    if (p.planeCount < 1 || p.planeCount > PSF_MAX_PLANES) return FpBadPlaneBuffers;
    const int32_t nc = p.planes[0].columns, nr = p.planes[0].rows;
    // One rectangle has to serve all planes, so they must agree in size.
    for (int32_t i = 1; i < p.planeCount; ++i)
        if (p.planes[i].columns != nc || p.planes[i].rows != nr) return FpBadPlaneBuffers;
    int64_t x, y;
    FpStatus st = bufferSpan(nc, p.rect.x0, p.rect.x1, p.width, taps, x);
    if (st == FpOk) st = bufferSpan(nr, p.rect.y0, p.rect.y1, p.height, taps, y);
    if (st != FpOk) return st;
    // The sums are made in 64 bits and checked here, before they are narrowed to the rectangle's
    // 32-bit fields.
    if (x < INT32_MIN || x + nc > INT32_MAX || y < INT32_MIN || y + nr > INT32_MAX) return FpBadPlaneBuffers;
    out = PSFRect{int32_t(x), int32_t(y), int32_t(x + nc), int32_t(y + nr)};
    // Placing a buffer at an edge can still leave part of the span outside: 11 samples for 3..13
    // with 8 taps are placed at 0..11, which misses the end and is refused.
    return FpRectInside(p.rect, out) ? FpStatus(FpOk) : FpStatus(FpBadPlaneBuffers);
}

// Copies plane i between pictures with interleaved samples. A is the rectangle the source buffer
// covers, and the copy starts at src.rect's corner within it. The source must hold as many rows
// and columns from there as the destination plane has.
FpStatus FpCopyPlane(int32_t i, const PSFPicture& src, const PSFRect& A, const PSFPicture& dst) {
    if (src.planeCount < 1 || src.planeCount > PSF_MAX_PLANES) return FpBadSourcePicture;
    // The first source plane with data serves as the anchor from which plane i's address is worked
    // out, so plane i needs no pointer of its own.
    int32_t k = -1;
    for (int32_t j = 0; j < src.planeCount; ++j)
        if (src.planes[j].data) {
            k = j;
            break;
        }
    if (k < 0 || k >= dst.planeCount || i >= dst.planeCount || i >= PSF_MAX_PLANES) return FpBadSourcePicture;
    const PSFPlane &sk = src.planes[k], &dk = dst.planes[k], &di = dst.planes[i];
    if (!dk.data || dk.sampleType != sk.sampleType) return FpBadDestinationPicture;
    const int64_t b = FpSampleBytes(sk.sampleType);
    if (b < 1) return FpBadSourcePicture;
    // A step smaller than one sample of every plane would mean the samples are not interleaved,
    // and the address arithmetic below depends on that.
    if (sk.sampleStep < b * src.planeCount) return FpBadSourcePicture;
    if (dk.sampleStep != sk.sampleStep || di.sampleStep != sk.sampleStep || dk.sampleStep < b * dst.planeCount)
        return FpBadDestinationPicture;
    if (sk.rowStep < int64_t(sk.columns) * sk.sampleStep) return FpBadSourcePicture;
    if (dk.rowStep != di.rowStep || dk.rows != di.rows || dk.columns != di.columns ||
        dk.rowStep < int64_t(dk.columns) * dk.sampleStep)
        return FpBadDestinationPicture;
    if (di.rows <= 0) return FpOk;
    // Plane i lies i - k samples from the anchor: with k = 0, i = 2 and 2-byte samples, that is 4
    // bytes further on. The destination is addressed in the same way but from the start of its
    // buffer.
    const uint8_t* from = static_cast<const uint8_t*>(sk.data) + int64_t(src.rect.y0 - A.y0) * sk.rowStep +
                          int64_t(src.rect.x0 - A.x0) * sk.sampleStep - (k - i) * b;
    uint8_t* to = static_cast<uint8_t*>(dk.data) - (k - i) * b;
    // The sample size is fixed at compile time for the usual sizes: a copy
    // of a size known only at run time is a call for every sample.
    auto copyRowsOf = [&](auto bytes, int32_t r0, int32_t r1) {
        const size_t n = bytes;
        for (int32_t r = r0; r < r1; ++r) {
            const uint8_t* s = from + int64_t(r) * sk.rowStep;
            uint8_t* d = to + int64_t(r) * dk.rowStep;
            for (int32_t c = 0; c < di.columns; ++c)
                std::memcpy(d + int64_t(c) * dk.sampleStep, s + int64_t(c) * sk.sampleStep, n);
        }
    };
    auto copyRows = [&](int32_t r0, int32_t r1) {
        if (b == 2)
            copyRowsOf(std::integral_constant<size_t, 2>{}, r0, r1);
        else if (b == 1)
            copyRowsOf(std::integral_constant<size_t, 1>{}, r0, r1);
        else
            copyRowsOf(size_t(b), r0, r1);
    };
    // The planes a sharpening strip leaves alone are copied between its
    // passes, which run on every lane: on the calling thread alone, the copy
    // of two planes was a tenth of a strip's work on one lane, and the part
    // that more lanes could not shorten.
    constexpr int64_t kCopyBandSamples = int64_t(1) << 16;
    // A band holds about 65536 samples but at least one row. For 1000 columns that is 65 rows, so
    // 200 rows make 4 bands, the last with 5 rows. The lower bound of 1 on columns prevents a
    // division by zero.
    const int32_t band = int32_t(std::clamp<int64_t>(kCopyBandSamples / std::max(di.columns, 1), 1, di.rows));
    const size_t bands = size_t((int64_t(di.rows) + band - 1) / band);
    // Bands cover separate destination rows, so the workers need no lock among themselves.
    lumora::WorkerPool::Shared().ForEach(bands, [&](size_t n, unsigned) {
        const int32_t r0 = int32_t(n) * band;
        copyRows(r0, int32_t(std::min<int64_t>(di.rows, int64_t(r0) + band)));
    });
    return FpOk;
}

// Copies the description only: both pictures then point at the same samples.
bool FpCopyPicture(const PSFPicture* source, PSFPicture* destination) {
    if (!source || !destination) return false;
    *destination = *source;
    return true;
}

} // namespace kestra
