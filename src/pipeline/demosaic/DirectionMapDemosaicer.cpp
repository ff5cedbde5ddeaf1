/*
 * Builds the green plane row by row, deciding at each red or blue site whether it is flat or on an
 * edge, then hands that plane to InterpolateColours. Interpolate first makes sure the work buffers
 * fit the width, because GreenRule uses them without checking. The column terms and the phase of
 * the flat map outlive a call, so strips must arrive in image order on the same object, one at a
 * time.
 */
#include "DirectionMapDemosaicer.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

#include "IntOps.h"
#include "VqStatus.h"

namespace lumora {

namespace {
// Six measure and candidate rows filled by PrecomputeRow, plus one for the re-smoothed greens.
constexpr int kScratchRows = 7;

// Everything of a row that does not depend on the running horizontal term:
// the vertical terms (carried per column), the measures and the candidates.
void PrecomputeRow(const int16_t* __restrict x, const int16_t* __restrict up, const int16_t* __restrict down,
                   const int16_t* __restrict up2, const int16_t* __restrict down2, int32_t* __restrict terms,
                   int32_t* __restrict vMeasure, int32_t* __restrict gVert, int32_t* __restrict gHorz,
                   int32_t* __restrict gFlat, int32_t* __restrict hConst, int32_t* __restrict hPair, int width,
                   int greenParity) {
    // Two columns are left out at each side because the Laplacians read c - 2 and c + 2.
    for (int c = 2; c < width - 2; ++c) {
        const int32_t X = x[c];
        const int32_t gl = x[c - 1], gr = x[c + 1], gu = up[c], gd = down[c];
        const int32_t lh = 2 * X - x[c - 2] - x[c + 2];
        const int32_t lv = 2 * X - up2[c] - down2[c];
        // up2 holds the same colour as this site and up the green between them, so their
        // difference is a fresh colour-minus-green value, averaged with the column's running term.
        const int32_t tv = terms[c] + up2[c] - gu + 1;
        const int32_t colour = (c & 1) ^ greenParity;
        // Green sites leave the term untouched; a column meets just one of red and blue, so its
        // term never mixes the two.
        terms[c] = colour ? asr32(tv, 1) : terms[c];
        // The first part is twice the gap between the sample and its prediction, the mean vertical
        // green plus the running term. Clearing the low bit of tv gives exactly twice the updated
        // term.
        vMeasure[c] = std::abs((tv & ~int32_t(1)) + gu + gd - 2 * X) + 2 * std::abs(gu - gd) + std::abs(lv);
        // Mean of the two greens plus 3/16 of the Laplacian, both rounded: gu = 100, gd = 103 and
        // lv = 20 give 4 + 102 = 106.
        gVert[c] = asr32(3 * lv + 8, 4) + asr32(gu + gd + 1, 1);
        gHorz[c] = asr32(3 * lh + 8, 4) + asr32(gl + gr + 1, 1);
        gFlat[c] = asr32(gl + gr + gu + gd + 2, 2);
        hConst[c] = 2 * std::abs(gl - gr) + std::abs(lh);
        hPair[c] = gl + gr - 2 * X;
    }
}

} // namespace

DirectionMapDemosaicer::DirectionMapDemosaicer() = default;

DirectionMapDemosaicer::~DirectionMapDemosaicer() = default;

// Takes effect at the next strip, since GreenRule reads both thresholds once at its start.
uint16_t DirectionMapDemosaicer::SetHorizontalThreshold(int value) {
    thresholdH_ = value;
    return 0;
}

uint16_t DirectionMapDemosaicer::SetVerticalThreshold(int value) {
    thresholdV_ = value;
    return 0;
}

uint16_t DirectionMapDemosaicer::Interpolate(const int16_t* contextAbove, const int16_t* strip,
                                             const int16_t* contextBelow, int16_t* planeG, int16_t* planeEven,
                                             int16_t* planeOdd, int16_t** outG, int16_t** outEven, int16_t** outOdd,
                                             int rows, int width, int mode) {
    if (uint16_t st = StartInterpolation(contextAbove, strip, contextBelow, planeG, planeEven, planeOdd, outG, outEven,
                                         outOdd, rows, width))
        return st;

    // The terms are zeroed just when allocated, so later strips continue the averages of earlier
    // ones; a wider strip starts them again from zero.
    if (!columnTerms_ || columnCapacity_ < width) {
        columnCapacity_ = 0;
        columnTerms_.reset(new (std::nothrow) int32_t[size_t(width)]());
        if (!columnTerms_) return VQ_ERR_PROCESS_NO_MEMORY;
        columnCapacity_ = int16_t(width);
    }
    if (!flatMap_ || flatMapBytes_ < 3 * width) {
        flatMapBytes_ = 0;
        flatMap_.reset(new (std::nothrow) uint8_t[size_t(3 * width)]);
        if (!flatMap_) return VQ_ERR_PROCESS_NO_MEMORY;
        flatMapBytes_ = 3 * width;
    }
    // Marks left by the previous strip must not count as flat neighbours in this one.
    std::memset(flatMap_.get(), 0, size_t(flatMapBytes_));
    if (!scratch_ || scratchWidth_ < width) {
        scratchWidth_ = 0;
        scratch_.reset(new (std::nothrow) int32_t[size_t(kScratchRows) * size_t(width)]);
        if (!scratch_) return VQ_ERR_PROCESS_NO_MEMORY;
        scratchWidth_ = width;
    }

    // Two extra rows, because green is also made for the row above and the row below the strip.
    if (uint16_t st = GreenRule(contextAbove, strip, contextBelow, planeG, rows + 2, width)) return st;
    return InterpolateColours(contextAbove, strip, contextBelow, planeG, planeEven, planeOdd, rows, width, mode);
}

// The running horizontal term chains each colour site to the green just produced
// two columns to its left, so that part is a serial walk; everything else of a row
// (vertical terms, candidates, measures) is computed first in contiguous loops.
uint16_t DirectionMapDemosaicer::GreenRule(const int16_t* contextAbove, const int16_t* strip,
                                           const int16_t* contextBelow, int16_t* planeG, int rowsPlus2, int width) {
    if (uint16_t st = CheckGreenArguments(contextAbove, strip, contextBelow, planeG, rowsPlus2, width)) return st;
    const SensorRows s{contextAbove, strip, contextBelow, rowsPlus2 - 2, width};
    const ptrdiff_t w = width;
    int32_t* __restrict vMeasure = scratch_.get();
    int32_t* __restrict gVert = scratch_.get() + w;
    int32_t* __restrict gHorz = scratch_.get() + 2 * w;
    int32_t* __restrict gFlat = scratch_.get() + 3 * w;
    int32_t* __restrict hConst = scratch_.get() + 4 * w;
    int32_t* __restrict hPair = scratch_.get() + 5 * w;
    int32_t* __restrict smoothed = scratch_.get() + 6 * w;
    int32_t* __restrict terms = columnTerms_.get();
    const int32_t thH = thresholdH_, thV = thresholdV_;
    // The map is a ring of three rows. The first re-smoothing happens at i = 2, when all three
    // entries have been set, so the initial zeros are never used.
    int mapRow[3] = {0, 0, 0}; // flat-map row of plane rows i-2, i-1, i

    for (int i = 0; i < rowsPlus2; ++i) {
        const int r = i - 1;
        // Plane row i is strip row i - 1, so the reads run from three rows above the strip to
        // three below it.
        const int16_t* __restrict x = s.Row(r);
        const int16_t* __restrict up = s.Row(r - 1);
        const int16_t* __restrict down = s.Row(r + 1);
        const int16_t* __restrict up2 = s.Row(r - 2);
        const int16_t* __restrict down2 = s.Row(r + 2);
        int16_t* __restrict g = planeG + i * w;
        const int greenParity = r & 1;
        mapPhase_ = int16_t((mapPhase_ + 1) % 3);
        mapRow[0] = mapRow[1];
        mapRow[1] = mapRow[2];
        mapRow[2] = mapPhase_;
        uint8_t* __restrict flat = flatMap_.get() + ptrdiff_t(mapPhase_) * w;

        PrecomputeRow(x, up, down, up2, down2, terms, vMeasure, gVert, gHorz, gFlat, hConst, hPair, width, greenParity);
        int32_t wh = 0;
        // Visits only the red or blue sites: from column 3 on even strip rows, from column 2 on
        // odd ones.
        for (int c = 3 - greenParity; c < width - 2; c += 2) {
            // Averages in the colour-minus-green difference two columns back. With wh = 4 and a
            // difference of 10, th is 15 and wh becomes 7. This needs g[c - 2] final, so the loop
            // cannot be reordered.
            const int32_t th = wh + x[c - 2] - g[c - 2] + 1;
            wh = asr32(th, 1);
            const int32_t h = std::abs((th & ~int32_t(1)) + hPair[c]) + hConst[c];
            const int32_t v = vMeasure[c];
            // Both comparisons are strict, so a measure equal to its threshold is still flat. With
            // both thresholds at 20, h = 30 and v = 12 make an edge and take the vertical
            // candidate; equal measures take the horizontal one.
            const bool edge = h > thH || v > thV;
            const int32_t gi = edge ? (v < h ? gVert[c] : gHorz[c]) : gFlat[c];
            g[c] = wrap16(gi);
            flat[c] = uint8_t(!edge);
        }

        // With row i done, strip row i-1 has all its neighbours: re-smooth its greens.
        const int j = i - 1;
        // Skips the first and last plane rows, which lack a neighbour row on one side.
        if (j >= 1 && j <= rowsPlus2 - 2) {
            const int16_t* __restrict gu = planeG + (j - 1) * w;
            const int16_t* __restrict gc = planeG + j * w;
            const int16_t* __restrict gd = planeG + (j + 1) * w;
            const uint8_t* __restrict fu = flatMap_.get() + ptrdiff_t(mapRow[0]) * w;
            const uint8_t* __restrict fc = flatMap_.get() + ptrdiff_t(mapRow[1]) * w;
            const uint8_t* __restrict fd = flatMap_.get() + ptrdiff_t(mapRow[2]) * w;
            ResmoothGreenRow(gu, gc, gd, fu, fc, fd, smoothed, width, (j - 1) & 1, flatCount_);
            int16_t* out = planeG + j * w;
            for (int c = 2; c < width - 2; ++c) out[c] = wrap16(smoothed[c]);
        }
    }
    return 0;
}

} // namespace lumora
