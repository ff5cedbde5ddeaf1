/*
 * Computes three variants of the same demosaicing, one sample at a time, to give results that
 * faster code can be compared with. Each variant wraps its buffers in a Strip, lets Borders check
 * them and place the measured greens, estimates the remaining greens by its own rule, and ends in
 * Colours, which reads the finished green plane. The threshold and direction-map variants also
 * note which sites are flat and pass neighbour counts to Resmooth before the colours are formed.
 * Row numbers come in two kinds: plane row i of green is strip row i - 1.
 */
#include "DemosaicReference.h"

#include <cstdlib>

#include "IntOps.h"
#include "VqStatus.h"

namespace lumora::reference {

namespace {

struct Strip {
    const int16_t* above;
    const int16_t* strip;
    const int16_t* below;
    int rows;
    int width;
    // Sensor sample at strip row r (-3 ... rows+2), column c.
    int32_t S(int r, int c) const {
        if (r < 0) return above[(r + 3) * width + c];
        if (r < rows) return strip[r * width + c];
        return below[(r - rows) * width + c];
    }
};

// Green sits where row and column have equal parity. Masking with 1 also works for row -1, which
// counts as odd, so (-1, 1) is green.
bool IsGreen(int r, int c) { return ((r & 1) == 0) == ((c & 1) == 0); }

uint16_t CheckGreen(const Strip& s, const int16_t* planeG) {
    if (!s.above || !s.strip || !s.below || !planeG) return VQ_ERR_DEMOSAIC_NULL;
    if (s.rows + 2 < 6) return VQ_ERR_STRIP_TOO_SMALL;
    if ((s.rows + 2) % 2 != 0) return VQ_ERR_DEMOSAIC_ODD_HEIGHT;
    if (s.width < 6) return VQ_ERR_STRIP_TOO_SMALL;
    if (s.width % 2 != 0) return VQ_ERR_DEMOSAIC_ODD_WIDTH;
    return 0;
}

// Interior colour sites of plane row i: every non-green column but the outermost two.
bool IsInteriorSite(int i, int c, int width) {
    const int r = i - 1;
    if (IsGreen(r, c)) return false;
    if (r % 2 == 0) return c != 1 && c != width - 1;
    return c != 0 && c != width - 2;
}

uint16_t Borders(const Strip& s, int16_t* planeG) {
    if (uint16_t st = CheckGreen(s, planeG)) return st;
    const int w = s.width;
    for (int i = 0; i < s.rows + 2; ++i) {
        const int r = i - 1;
        for (int c = 0; c < w; ++c)
            if (IsGreen(r, c)) planeG[i * w + c] = int16_t(s.S(r, c));
        // For r = -1 the remainder is -1, not 0, so the row above the strip correctly takes the
        // odd branch.
        if (r % 2 == 0) {
            planeG[i * w + 1] = int16_t(s.S(r, 0));
            planeG[i * w + w - 1] = int16_t(s.S(r, w - 2));
        } else {
            planeG[i * w + 0] = int16_t(s.S(r, 1));
            planeG[i * w + w - 2] = int16_t(s.S(r, w - 1));
        }
    }
    return 0;
}

// The sample X at a colour site, its four green neighbours, the second differences lh and lv of
// its own colour, and the activity dh and dv along each axis.
struct Site {
    int32_t X, gl, gr, gu, gd, lh, lv, dh, dv;
};

// Needs an interior column and a strip row from -1 to rows, as it reaches two samples each way.
// With X = 100, same-colour neighbours 90 and 94 and greens 50 and 54 along the row, lh is 200 -
// 184 = 16 and dh is 4 + 16 = 20.
Site Measure(const Strip& s, int r, int c) {
    Site t;
    t.X = s.S(r, c);
    t.gl = s.S(r, c - 1);
    t.gr = s.S(r, c + 1);
    t.gu = s.S(r - 1, c);
    t.gd = s.S(r + 1, c);
    t.lh = 2 * t.X - s.S(r, c - 2) - s.S(r, c + 2);
    t.lv = 2 * t.X - s.S(r - 2, c) - s.S(r + 2, c);
    t.dh = std::abs(t.gl - t.gr) + std::abs(t.lh);
    t.dv = std::abs(t.gu - t.gd) + std::abs(t.lv);
    return t;
}

int32_t AdaptiveSite(const Strip& s, int r, int c) {
    const Site t = Measure(s, r, c);
    // Interpolates along the axis with less activity and corrects by a quarter of the second
    // difference. The sample values given at Measure yield 52 + 4 = 56 if dv is above 20. Equal
    // activity blends both axes.
    if (t.dh < t.dv) return asr32(t.gl + t.gr, 1) + asr32(t.lh, 2);
    if (t.dv < t.dh) return asr32(t.gu + t.gd, 1) + asr32(t.lv, 2);
    return asr32(t.gl + t.gr + t.gu + t.gd, 2) + asr32(t.lh + t.lv, 3);
}

void AdaptiveRow(const Strip& s, int16_t* planeG, int i) {
    for (int c = 0; c < s.width; ++c)
        if (IsInteriorSite(i, c, s.width)) planeG[i * s.width + c] = wrap16(AdaptiveSite(s, i - 1, c));
}

// Greens in the covered columns of strip rows whose flat-neighbour count reaches
// `need` take the mean of the four greens beside them.
void Resmooth(const Strip& s, int16_t* planeG, const std::vector<int>& count, int need) {
    const int w = s.width;
    // Neighbours are read from a copy, so the result does not depend on the order in which sites
    // are visited.
    std::vector<int16_t> before(planeG, planeG + (s.rows + 2) * w);
    for (int i = 1; i <= s.rows; ++i) {
        const int r = i - 1;
        // Measured greens lie on even columns in even strip rows and on odd columns in odd ones;
        // the range stays within columns 2 to w - 3. At width 8 that is 2 and 4, or 3 and 5.
        const int first = r % 2 == 0 ? 2 : 3;
        const int last = r % 2 == 0 ? w - 4 : w - 3;
        for (int c = first; c <= last; c += 2) {
            if (count[i * w + c] < need) continue;
            const int32_t sum =
                before[i * w + c - 1] + before[i * w + c + 1] + before[(i - 1) * w + c] + before[(i + 1) * w + c];
            // Adding 2 rounds the mean: 10, 11, 12 and 13 sum to 46, and 48 / 4 gives 12.
            planeG[i * w + c] = wrap16(asr32(sum + 2, 2));
        }
    }
}

uint16_t Colours(const Strip& s, int16_t* planeG, int16_t* planeEven, int16_t* planeOdd, int mode) {
    if (!s.above || !s.strip || !s.below || !planeG || !planeEven || !planeOdd) return VQ_ERR_DEMOSAIC_NULL;
    if (s.rows < 6) return VQ_ERR_STRIP_TOO_SMALL;
    if (s.rows % 2 != 0) return VQ_ERR_DEMOSAIC_ODD_HEIGHT;
    if (s.width < 6) return VQ_ERR_STRIP_TOO_SMALL;
    if (s.width % 2 != 0) return VQ_ERR_DEMOSAIC_ODD_WIDTH;
    const int w = s.width;
    // D at strip row r: sensor minus green of plane row r+1.
    auto D = [&](int r, int c) -> int16_t { return wrap16(s.S(r, c) - planeG[(r + 1) * w + c]); };
    for (int k = 0; k <= s.rows / 2; ++k) {
        int16_t* odd = planeOdd + 2 * k * w;
        const int ro = 2 * k - 1;
        for (int c = 0; c < w; c += 2) odd[c] = D(ro, c);
        for (int c = 1; c < w - 1; c += 2) odd[c] = wrap16(asr32(int32_t(D(ro, c - 1)) + D(ro, c + 1), 1));
        odd[w - 1] = odd[w - 2];
        int16_t* even = planeEven + 2 * k * w;
        const int re = 2 * k;
        for (int c = 1; c < w; c += 2) even[c] = D(re, c);
        for (int c = 2; c < w - 1; c += 2) even[c] = wrap16(asr32(int32_t(D(re, c - 1)) + D(re, c + 1), 1));
        even[0] = even[1];
    }
    // The even plane rows hold finished differences by now; each odd one takes the mean of the
    // rows above and below. The last, rows - 1, reads row rows, which is why both planes have rows
    // + 1 rows.
    for (int j = 1; j < s.rows; j += 2)
        for (int c = 0; c < w; ++c) {
            planeOdd[j * w + c] = wrap16(asr32(int32_t(planeOdd[(j - 1) * w + c]) + planeOdd[(j + 1) * w + c], 1));
            planeEven[j * w + c] = wrap16(asr32(int32_t(planeEven[(j - 1) * w + c]) + planeEven[(j + 1) * w + c], 1));
        }
    if (mode == 1) {
        // Adding green is a complete pass before any clamping, because each green row serves two
        // colour rows: row j + 1 goes to even-plane row j and to odd-plane row j + 1. Both need
        // its unclamped values.
        for (int j = 0; j <= s.rows; ++j)
            for (int c = 0; c < w; ++c) {
                planeOdd[j * w + c] = wrap16(int32_t(planeOdd[j * w + c]) + planeG[j * w + c]);
                planeEven[j * w + c] = wrap16(int32_t(planeEven[j * w + c]) + planeG[(j + 1) * w + c]);
            }
        auto clamp = [](int16_t& v) {
            if (v < 0) v = 0;
        };
        // Only the rows inside the strip are clamped; the green and odd planes are offset by one
        // because their row 0 belongs to strip row -1.
        for (int j = 0; j < s.rows; ++j)
            for (int c = 0; c < w; ++c) {
                clamp(planeG[(j + 1) * w + c]);
                clamp(planeEven[j * w + c]);
                clamp(planeOdd[(j + 1) * w + c]);
            }
    }
    return 0;
}

} // namespace

uint16_t AdaptiveInterpolate(const int16_t* contextAbove, const int16_t* strip, const int16_t* contextBelow,
                             int16_t* planeG, int16_t* planeEven, int16_t* planeOdd, int rows, int width, int mode) {
    const Strip s{contextAbove, strip, contextBelow, rows, width};
    if (uint16_t st = Borders(s, planeG)) return st;
    for (int i = 0; i < rows + 2; ++i) AdaptiveRow(s, planeG, i);
    return Colours(s, planeG, planeEven, planeOdd, mode);
}

uint16_t ThresholdInterpolate(const int16_t* contextAbove, const int16_t* strip, const int16_t* contextBelow,
                              int16_t* planeG, int16_t* planeEven, int16_t* planeOdd, int rows, int width, int mode,
                              int32_t threshold) {
    const Strip s{contextAbove, strip, contextBelow, rows, width};
    if (uint16_t st = Borders(s, planeG)) return st;
    const int w = width;
    // Only the low 16 bits count, read as signed: 65535 becomes -1, and then no site is flat,
    // since dh and dv are never negative.
    const int32_t t = int16_t(uint16_t(uint32_t(threshold)));
    // Allocated after Borders has accepted the sizes, so rows and width are positive here.
    std::vector<int> count(size_t(rows + 2) * w, 0);
    // The two context rows use the plain adaptive rule and add nothing to the flat counts.
    AdaptiveRow(s, planeG, 0);
    AdaptiveRow(s, planeG, rows + 1);
    for (int i = 1; i <= rows; ++i)
        for (int c = 0; c < w; ++c) {
            if (!IsInteriorSite(i, c, w)) continue;
            const Site m = Measure(s, i - 1, c);
            int32_t g;
            if (m.dh > t || m.dv > t) {
                // Equal activity goes to the horizontal axis, unlike AdaptiveSite, which blends.
                // The added 1 rounds the mean: greens 50 and 53 give 104 / 2 = 52.
                g = m.dv < m.dh ? asr32(m.gu + m.gd + 1, 1) + asr32(m.lv, 2)
                                : asr32(m.gl + m.gr + 1, 1) + asr32(m.lh, 2);
            } else {
                g = asr32(m.lh + m.lv, 3) + asr32(m.gl + m.gr + m.gu + m.gd + 2, 2);
                // A flat site reports itself to the four measured greens around it; Resmooth
                // replaces those that collect at least two reports. An interior column keeps c - 1
                // and c + 1 in the row, and the extra plane rows take i - 1 and i + 1.
                ++count[i * w + c - 1];
                ++count[i * w + c + 1];
                ++count[(i - 1) * w + c];
                ++count[(i + 1) * w + c];
            }
            planeG[i * w + c] = wrap16(g);
        }
    Resmooth(s, planeG, count, 2);
    return Colours(s, planeG, planeEven, planeOdd, mode);
}

uint16_t DirectionMapInterpolate(const int16_t* contextAbove, const int16_t* strip, const int16_t* contextBelow,
                                 int16_t* planeG, int16_t* planeEven, int16_t* planeOdd, int rows, int width, int mode,
                                 int32_t thresholdH, int32_t thresholdV, std::vector<int32_t>& columnTerms) {
    const Strip s{contextAbove, strip, contextBelow, rows, width};
    if (uint16_t st = Borders(s, planeG)) return st;
    // A vector that is too short, such as an empty one, restarts all terms at zero. Otherwise the
    // terms of the previous call carry on.
    if (columnTerms.size() < size_t(width)) columnTerms.assign(size_t(width), 0);
    const int w = width;
    std::vector<uint8_t> flat(size_t(rows + 2) * w, 0);
    for (int i = 0; i < rows + 2; ++i) {
        const int r = i - 1;
        int32_t wh = 0;
        for (int c = 0; c < w; ++c) {
            if (!IsInteriorSite(i, c, w)) continue;
            const Site m = Measure(s, r, c);
            // A running half-weighted mean of colour minus green along the row. It reads the green
            // already written at c - 2, so columns must go left to right and Borders must have
            // filled the edge site. With wh = 4, sample 60 and green 50, th is 15 and wh becomes
            // 7.
            const int32_t th = wh + s.S(r, c - 2) - planeG[i * w + c - 2] + 1;
            wh = asr32(th, 1);
            // The vertical counterpart compares the sample two rows up with the measured green one
            // row up. A column has colour sites only in every second row, so its term passes
            // between rows of the same colour.
            const int32_t tv = columnTerms[size_t(c)] + s.S(r - 2, c) - s.S(r - 1, c) + 1;
            columnTerms[size_t(c)] = asr32(tv, 1);
            // Clearing the lowest bit gives twice the shifted term: th = 15 leaves 14, which is 2
            // * 7.
            const int32_t twoWh = th & ~int32_t(1);
            const int32_t twoWv = tv & ~int32_t(1);
            // The first part measures how far X lies from the green mean plus the running
            // difference, doubled to avoid halves. With twoWh = 14, greens 50 and 54, X = 60 and
            // same-colour neighbours 60 and 62, H is 2 + 8 + 2 = 12.
            const int32_t H = std::abs(twoWh + m.gl + m.gr - 2 * m.X) + 2 * std::abs(m.gl - m.gr) +
                              std::abs(s.S(r, c - 2) + s.S(r, c + 2) - 2 * m.X);
            const int32_t V = std::abs(twoWv + m.gu + m.gd - 2 * m.X) + 2 * std::abs(m.gu - m.gd) +
                              std::abs(s.S(r - 2, c) + s.S(r + 2, c) - 2 * m.X);
            int32_t g;
            if (H > thresholdH || V > thresholdV) {
                // The correction is three sixteenths of the second difference, rounded: 16 gives
                // 56 / 16, thus 3. A tie goes to the horizontal axis.
                g = V < H ? asr32(3 * m.lv + 8, 4) + asr32(m.gu + m.gd + 1, 1)
                          : asr32(3 * m.lh + 8, 4) + asr32(m.gl + m.gr + 1, 1);
                flat[size_t(i) * w + c] = 0;
            } else {
                // Flat sites take the plain mean of the four greens without a second-difference
                // term.
                g = asr32(m.gl + m.gr + m.gu + m.gd + 2, 2);
                flat[size_t(i) * w + c] = 1;
            }
            planeG[i * w + c] = wrap16(g);
        }
    }
    std::vector<int> count(size_t(rows + 2) * w, 0);
    // Counts are gathered from the flags here, so flat sites in the two context rows count too,
    // whereas ThresholdInterpolate leaves those out.
    for (int i = 1; i <= rows; ++i)
        for (int c = 1; c < w - 1; ++c)
            count[size_t(i) * w + c] = flat[size_t(i) * w + c - 1] + flat[size_t(i) * w + c + 1] +
                                       flat[size_t(i - 1) * w + c] + flat[size_t(i + 1) * w + c];
    Resmooth(s, planeG, count, 2);
    return Colours(s, planeG, planeEven, planeOdd, mode);
}

} // namespace lumora::reference
