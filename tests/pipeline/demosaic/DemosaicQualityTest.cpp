/*
 * Measures how closely interpolation recovers synthetic full-colour images after each has been
 * reduced to a one-sample-per-pixel mosaic. Every image goes through two paths, a plain bilinear
 * baseline and AdaptiveDemosaicer fed strip by strip, and both results are scored against the
 * source by PSNR. The adaptive result must reach a fixed floor for its image and also beat the
 * baseline. All images share one fixed size, which the generators, both interpolators and the
 * scoring loop rely on.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "AdaptiveDemosaicer.h"
#include "MosaicFixtures.h"

using namespace lumora;
using namespace lumora::test;

namespace {

constexpr int kW = 256;
constexpr int kH = 192;

Rgb Blank() {
    const size_t n = size_t(kW) * kH;
    return Rgb{kW, kH, std::vector<int32_t>(n), std::vector<int32_t>(n), std::vector<int32_t>(n)};
}

Rgb ColourChart() {
    static const int patches[24][3] = {{460, 330, 260},    {1560, 1200, 1000}, {720, 900, 1400},   {400, 520, 260},
                                       {1000, 960, 1700},  {1100, 1900, 1700}, {2300, 1100, 200},  {500, 600, 1600},
                                       {1800, 600, 700},   {380, 250, 600},    {1400, 1900, 360},  {2500, 1600, 200},
                                       {250, 300, 1200},   {500, 1200, 400},   {1500, 300, 300},   {2900, 2400, 200},
                                       {1700, 600, 1300},  {100, 900, 1500},   {3800, 3800, 3700}, {2600, 2600, 2600},
                                       {1600, 1600, 1600}, {900, 900, 900},    {450, 450, 450},    {180, 180, 180}};
    Rgb img = Blank();
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            // Integer division splits the image into 4 rows of 48 lines and 6 columns. For x =
            // 100, y = 50 this gives 1 * 6 + 2 = 8, the patch {1800, 600, 700}.
            const int p = (y * 4 / kH) * 6 + (x * 6 / kW);
            const size_t i = size_t(y) * kW + x;
            img.r[i] = patches[p][0];
            img.g[i] = patches[p][1];
            img.b[i] = patches[p][2];
        }
    return img;
}

Rgb ZonePlate() {
    Rgb img = Blank();
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const double dx = x - kW / 2.0, dy = y - kH / 2.0;
            // The phase grows with the squared radius, so the rings tighten outwards: the period
            // is 1024 / r pixels, 8 at the left edge (r = 128) and 6.4 in the corners (r = 160).
            // All channels share v, so they rise and fall together.
            const double v = std::cos(M_PI * (dx * dx + dy * dy) / (4.0 * kW));
            const size_t i = size_t(y) * kW + x;
            img.g[i] = int32_t(std::lround(2048 + 1400 * v));
            img.r[i] = int32_t(std::lround(1800 + 1200 * v));
            img.b[i] = int32_t(std::lround(2200 + 1300 * v));
        }
    return img;
}

// Smooth gradients and a soft-edged bright disk whose edge changes every channel
// alike, as light and shade do in a photograph.
Rgb PhotoGradient() {
    Rgb img = Blank();
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const size_t i = size_t(y) * kW + x;
            // edge is 1 up to radius 38 and 0 from radius 44; the next line smooths that ramp and
            // brightens the disk's inside by half.
            const double edge = std::clamp((44.0 - std::hypot(x - 170.0, y - 80.0)) / 6.0, 0.0, 1.0);
            const double light = 1.0 + 0.5 * edge * edge * (3 - 2 * edge);
            img.r[i] = int32_t(std::lround(light * (400 + 1600.0 * x / kW)));
            img.g[i] = int32_t(std::lround(light * (700 + 1200.0 * y / kH + 250 * std::sin(x / 17.0))));
            img.b[i] = int32_t(std::lround(light * (1300 + 700 * std::sin((x + y) / 40.0))));
        }
    return img;
}

// Plain bilinear interpolation of the same mosaic, as the baseline.
Rgb Bilinear(const Mosaic& m) {
    // The result has the fixed image size but is indexed with m.width, so the mosaic must be kW x
    // kH.
    Rgb out = Blank();
    auto s = [&](int y, int x) {
        y = MirrorRow(y, m.height);
        // Mirrors without repeating the border column: -1 becomes 1 and 256 becomes 254. This
        // keeps the column's parity, so the sample fetched has the colour expected there.
        x = x < 0 ? -x : (x >= m.width ? 2 * (m.width - 1) - x : x);
        return int32_t(m.at(y, x));
    };
    for (int y = 0; y < m.height; ++y)
        for (int x = 0; x < m.width; ++x) {
            const size_t i = size_t(y) * m.width + x;
            const int32_t cross = (s(y - 1, x) + s(y + 1, x) + s(y, x - 1) + s(y, x + 1)) / 4;
            const int32_t diag = (s(y - 1, x - 1) + s(y - 1, x + 1) + s(y + 1, x - 1) + s(y + 1, x + 1)) / 4;
            const int32_t horiz = (s(y, x - 1) + s(y, x + 1)) / 2;
            const int32_t vert = (s(y - 1, x) + s(y + 1, x)) / 2;
            // Green sits where row and column parity agree, red at odd columns of even rows, blue
            // at even columns of odd rows. A green site therefore has red beside it on even rows
            // but above and below it on odd rows.
            const bool green = (y & 1) == (x & 1);
            const bool evenRow = (y & 1) == 0;
            if (green) {
                out.g[i] = s(y, x);
                out.r[i] = evenRow ? horiz : vert;
                out.b[i] = evenRow ? vert : horiz;
            } else if (evenRow) {
                out.g[i] = cross;
                out.r[i] = s(y, x);
                out.b[i] = diag;
            } else {
                out.g[i] = cross;
                out.b[i] = s(y, x);
                out.r[i] = diag;
            }
        }
    return out;
}

Rgb Adaptive(const Mosaic& m, int stripHeight) {
    Rgb out = Blank();
    AdaptiveDemosaicer d;
    // Mode 1 yields colour values; mode 0 would leave differences from green, which can't be
    // compared with the source.
    d.SetMode(1);
    const int w = m.width;
    for (int y0 = 0; y0 < m.height; y0 += stripHeight) {
        const int rows = std::min(stripHeight, m.height - y0);
        // Three context rows come before the strip and three after it, hence the offsets 3 * w and
        // (3 + rows) * w below.
        std::vector<int16_t> buf = StripBuffer(m, y0, rows);
        std::vector<int16_t> g(size_t(rows + 2) * w), e(size_t(rows + 1) * w), o(size_t(rows + 1) * w);
        d.Setup(buf.data(), buf.data() + 3 * w, buf.data() + size_t(3 + rows) * w, g.data(), e.data(), o.data(),
                int16_t(rows), int16_t(w), 0);
        int16_t *rg, *re, *ro;
        EXPECT_EQ(d.Run(&rg, &re, &ro), 0);
        // Results are read through the pointers Run sets, because the planes have extra context
        // rows and a result need not start at the plane's beginning. They are copied out now, as
        // the planes last only for this pass.
        for (size_t k = 0; k < size_t(rows) * w; ++k) {
            const size_t i = size_t(y0) * w + k;
            out.g[i] = rg[k];
            out.r[i] = re[k];
            out.b[i] = ro[k];
        }
    }
    return out;
}

double Psnr(const Rgb& a, const Rgb& b) {
    double se = 0;
    size_t n = 0;
    // A four-pixel border is left out, so the handling of image edges doesn't affect the score.
    for (int y = 4; y < kH - 4; ++y)
        for (int x = 4; x < kW - 4; ++x) {
            const size_t i = size_t(y) * kW + x;
            for (auto [p, q] : {std::pair{a.r[i], b.r[i]}, std::pair{a.g[i], b.g[i]}, std::pair{a.b[i], b.b[i]}}) {
                const double d = double(p) - double(q);
                se += d * d;
                ++n;
            }
        }
    // The peak is 4095 and the error is averaged over all three channels together. A floor of 60
    // dB thus allows an RMS error of about 4.1, and 33 dB about 92.
    return 10.0 * std::log10(4095.0 * 4095.0 / (se / double(n)));
}

} // namespace

TEST(DemosaicQuality, AdaptiveBeatsBilinearAboveItsFloor) {
    struct Case {
        std::string name;
        Rgb image;
        double floorDb;
    };
    const Case cases[] = {{"colour chart", ColourChart(), 33.0},
                          {"zone plate", ZonePlate(), 43.0},
                          {"photo-like gradient", PhotoGradient(), 60.0}};
    for (const Case& c : cases) {
        const Mosaic m = MosaicOf(c.image);
        const double bilinear = Psnr(Bilinear(m), c.image);
        const double adaptive = Psnr(Adaptive(m, 16), c.image);
        RecordProperty(c.name + " adaptive dB", std::to_string(adaptive));
        std::printf("%s: adaptive %.2f dB, bilinear %.2f dB\n", c.name.c_str(), adaptive, bilinear);
        EXPECT_GE(adaptive, c.floorDb) << c.name;
        EXPECT_GT(adaptive, bilinear) << c.name;
    }
}
