/*
 * Turns a strip of mosaic sensor rows into a green plane and two colour planes. Interpolate first
 * copies the measured greens and fills the edge sites, then estimates the missing greens row by
 * row, and last derives both colours from their differences against the finished green plane, so
 * the three steps cannot change places. The green plane has one extra row above and below the
 * strip, which the colour step needs for the context rows next to it. Run feeds this chain from
 * the object's own buffers, or hands out the pass-through planes instead. A nonzero status ends
 * the chain at once.
 */
#include "AdaptiveDemosaicer.h"

#include <cstddef>
#include <cstdlib>

#include "GreenRowKernels.h"
#include "GreenRowsAvx2.h"
#include "IntOps.h"
#include "VqStatus.h"

namespace lumora {

// The context buffers hold three rows each, so row -1 is the third row of above, at offset 2 *
// width, and row rows is the first of below. Green plane rows reach from strip row -1 to rows and
// look two rows further, which uses exactly these three.
const int16_t* AdaptiveDemosaicer::SensorRows::Row(int r) const {
    if (r < 0) return above + ptrdiff_t(r + 3) * width;
    if (r < rows) return strip + ptrdiff_t(r) * width;
    return below + ptrdiff_t(r - rows) * width;
}

AdaptiveDemosaicer::AdaptiveDemosaicer() { parameter_ = 0; }

// Any value is accepted, but InterpolateColours only distinguishes 1 from the rest.
uint16_t AdaptiveDemosaicer::SetMode(int mode) {
    parameter_ = mode;
    return 0;
}

uint16_t AdaptiveDemosaicer::Run(int16_t** planeG, int16_t** planeEven, int16_t** planeOdd) {
    if (passThrough_) return GetPassThroughPlanes(planeG, planeEven, planeOdd);
    return Interpolate(contextAbove_, strip_, contextBelow_, planeG_, planeEven_, planeOdd_, planeG, planeEven,
                       planeOdd, rows_, width_, parameter_);
}

// Size is tested before parity, so rowsPlus2 = 5 reports a strip that is too small, not an odd
// height. The limit here allows 4 strip rows, while InterpolateColours asks for at least 6.
uint16_t AdaptiveDemosaicer::CheckGreenArguments(const int16_t* contextAbove, const int16_t* strip,
                                                 const int16_t* contextBelow, const int16_t* planeG, int rowsPlus2,
                                                 int width) {
    if (!contextAbove || !strip || !contextBelow || !planeG) return VQ_ERR_DEMOSAIC_NULL;
    if (rowsPlus2 < 6) return VQ_ERR_STRIP_TOO_SMALL;
    if (rowsPlus2 & 1) return VQ_ERR_DEMOSAIC_ODD_HEIGHT;
    if (width < 6) return VQ_ERR_STRIP_TOO_SMALL;
    if (width & 1) return VQ_ERR_DEMOSAIC_ODD_WIDTH;
    return 0;
}

uint16_t AdaptiveDemosaicer::PrepareGreenBorders(const int16_t* contextAbove, const int16_t* strip,
                                                 const int16_t* contextBelow, int16_t* planeG, int rowsPlus2,
                                                 int width) {
    if (uint16_t st = CheckGreenArguments(contextAbove, strip, contextBelow, planeG, rowsPlus2, width)) return st;
    const SensorRows s{contextAbove, strip, contextBelow, rowsPlus2 - 2, width};
    const int w = width;
    for (int i = 0; i < rowsPlus2; ++i) {
        const int16_t* x = s.Row(i - 1);
        int16_t* g = planeG + ptrdiff_t(i) * w;
        // Plane row i is strip row i-1: odd plane rows carry green at even columns.
        const int greenParity = (i - 1) & 1;
        for (int c = greenParity; c < w; c += 2) g[c] = x[c];
        // These two colour sites lack a same-colour sample two columns away on one side: column 1
        // would need column -1, and column w-1 would need w+1.
        if (greenParity == 0) {
            g[1] = x[0];
            g[w - 1] = x[w - 2];
        } else {
            g[0] = x[1];
            g[w - 2] = x[w - 1];
        }
    }
    return 0;
}

bool AdaptiveDemosaicer::Avx2Runs() const { return Avx2Chosen(kernel_); }

// Plane row `row` belongs to strip row `row` - 1. The five input rows all come from the sensor
// buffers, not from the plane.
void AdaptiveDemosaicer::AdaptiveGreenRow(const SensorRows& s, int16_t* planeG, int row) const {
    const int r = row - 1;
    int16_t* g = planeG + ptrdiff_t(row) * s.width;
    if (Avx2Runs())
        AdaptiveGreenRowAvx2(s.Row(r), s.Row(r - 1), s.Row(r + 1), s.Row(r - 2), s.Row(r + 2), g, s.width, r & 1);
    else
        green_rows::Adaptive(s.Row(r), s.Row(r - 1), s.Row(r + 1), s.Row(r - 2), s.Row(r + 2), g, s.width, r & 1);
}

uint16_t AdaptiveDemosaicer::InterpolateGreen(const int16_t* contextAbove, const int16_t* strip,
                                              const int16_t* contextBelow, int16_t* planeG, int rowsPlus2, int width) {
    if (uint16_t st = CheckGreenArguments(contextAbove, strip, contextBelow, planeG, rowsPlus2, width)) return st;
    const SensorRows s{contextAbove, strip, contextBelow, rowsPlus2 - 2, width};
    for (int i = 0; i < rowsPlus2; ++i) AdaptiveGreenRow(s, planeG, i);
    return 0;
}

namespace {

// Odd-row colour row: differences at even columns, averaged at odd ones.
void OddColourRow(const int16_t* __restrict x, const int16_t* __restrict g, int16_t* __restrict out, int w) {
    out[0] = wrap16(x[0] - g[0]);
    for (int c = 1; c < w - 1; ++c) {
        const int16_t dl = wrap16(x[c - 1] - g[c - 1]);
        const int16_t dc = wrap16(x[c] - g[c]);
        const int16_t dr = wrap16(x[c + 1] - g[c + 1]);
        out[c] = (c & 1) ? wrap16(asr32(int32_t(dl) + dr, 1)) : dc;
    }
    // The last column is odd and has no right neighbour to average with, so it repeats the
    // difference measured at w-2. The loop must have written that one first.
    out[w - 1] = out[w - 2];
}

// Even-row colour row: differences at odd columns, averaged at even ones.
void EvenColourRow(const int16_t* __restrict x, const int16_t* __restrict g, int16_t* __restrict out, int w) {
    for (int c = 1; c < w - 1; ++c) {
        const int16_t dl = wrap16(x[c - 1] - g[c - 1]);
        const int16_t dc = wrap16(x[c] - g[c]);
        const int16_t dr = wrap16(x[c + 1] - g[c + 1]);
        out[c] = (c & 1) ? dc : wrap16(asr32(int32_t(dl) + dr, 1));
    }
    out[w - 1] = wrap16(x[w - 1] - g[w - 1]);
    // Column 0 has no left neighbour and takes the measured difference of column 1, which the loop
    // has to write before this.
    out[0] = out[1];
}

void AverageRows(const int16_t* __restrict a, const int16_t* __restrict b, int16_t* __restrict out, int w) {
    for (int c = 0; c < w; ++c) out[c] = wrap16(asr32(int32_t(a[c]) + b[c], 1));
}

void AddGreen(int16_t* __restrict colour, const int16_t* __restrict g, int w) {
    for (int c = 0; c < w; ++c) colour[c] = wrap16(int32_t(colour[c]) + g[c]);
}

void ClampNegative(int16_t* __restrict p, int w) {
    for (int c = 0; c < w; ++c) p[c] = p[c] < 0 ? int16_t(0) : p[c];
}

} // namespace

uint16_t AdaptiveDemosaicer::InterpolateColours(const int16_t* contextAbove, const int16_t* strip,
                                                const int16_t* contextBelow, int16_t* planeG, int16_t* planeEven,
                                                int16_t* planeOdd, int rows, int width, int mode) {
    if (!contextAbove || !strip || !contextBelow || !planeG || !planeEven || !planeOdd) return VQ_ERR_DEMOSAIC_NULL;
    if (rows < 6) return VQ_ERR_STRIP_TOO_SMALL;
    if (rows & 1) return VQ_ERR_DEMOSAIC_ODD_HEIGHT;
    if (width < 6) return VQ_ERR_STRIP_TOO_SMALL;
    if (width & 1) return VQ_ERR_DEMOSAIC_ODD_WIDTH;
    const SensorRows s{contextAbove, strip, contextBelow, rows, width};
    const ptrdiff_t w = width;
    auto G = [&](int j) { return planeG + j * w; };
    auto E = [&](int j) { return planeEven + j * w; };
    auto O = [&](int j) { return planeOdd + j * w; };

    // Plane row j of the odd-row colour is strip row j-1 (green row j); of the
    // even-row colour strip row j (green row j+1). Rows are finished as soon as
    // the rows they depend on are, so the strip is walked once.
    auto finish = [&](int j) {
        // In other modes the colour planes stay differences against green, and green keeps its
        // negative values.
        if (mode != 1) return;
        AddGreen(O(j), G(j), width);
        // Adds G(j + 1) while it is still unclamped; that row is clamped only by the next finish
        // call. Clamping it earlier would shift the even-row colour wherever green is negative.
        AddGreen(E(j), G(j + 1), width);
        // Clamping covers the rows the caller receives: 1 to rows in the green and odd planes, 0
        // to rows - 1 in the even plane.
        if (j >= 1) ClampNegative(O(j), width);
        if (j <= rows - 1) ClampNegative(E(j), width);
        if (j >= 1) ClampNegative(G(j), width);
    };
    // Both colour planes need rows + 1 rows, since the last pass writes row j = rows, and green
    // needs rows + 2.
    for (int k = 0; k <= rows / 2; ++k) {
        const int j = 2 * k;
        OddColourRow(s.Row(j - 1), G(j), O(j), width);
        EvenColourRow(s.Row(j), G(j + 1), E(j), width);
        if (k > 0) {
            // Averages need plain differences on both sides, so finish may add green to row j - 2
            // only after this, and row j must wait for the next pass. At j = 4, rows 2 and 4 give
            // row 3, then rows 2 and 3 are finished.
            AverageRows(O(j - 2), O(j), O(j - 1), width);
            AverageRows(E(j - 2), E(j), E(j - 1), width);
            finish(j - 2);
            finish(j - 1);
        }
    }
    // Row rows has no later pass to finish it.
    finish(rows);
    return 0;
}

uint16_t AdaptiveDemosaicer::StartInterpolation(const int16_t* contextAbove, const int16_t* strip,
                                                const int16_t* contextBelow, int16_t* planeG, int16_t* planeEven,
                                                int16_t* planeOdd, int16_t** outG, int16_t** outEven, int16_t** outOdd,
                                                int rows, int width) {
    // Row 0 of the green and odd planes belongs to strip row -1, so their outputs start one row
    // down, while the even plane starts at strip row 0. The pointers are set before the arguments
    // are checked, so they change even when the call fails.
    if (outG) *outG = planeG ? planeG + width : nullptr;
    if (outEven) *outEven = planeEven;
    if (outOdd) *outOdd = planeOdd ? planeOdd + width : nullptr;
    return PrepareGreenBorders(contextAbove, strip, contextBelow, planeG, rows + 2, width);
}

uint16_t AdaptiveDemosaicer::Interpolate(const int16_t* contextAbove, const int16_t* strip, const int16_t* contextBelow,
                                         int16_t* planeG, int16_t* planeEven, int16_t* planeOdd, int16_t** outG,
                                         int16_t** outEven, int16_t** outOdd, int rows, int width, int mode) {
    if (uint16_t st = StartInterpolation(contextAbove, strip, contextBelow, planeG, planeEven, planeOdd, outG, outEven,
                                         outOdd, rows, width))
        return st;
    if (uint16_t st = InterpolateGreen(contextAbove, strip, contextBelow, planeG, rows + 2, width)) return st;
    return InterpolateColours(contextAbove, strip, contextBelow, planeG, planeEven, planeOdd, rows, width, mode);
}

} // namespace lumora
