// Throughput of the demosaicing, noise, sharpen and chroma stages on a
// 4000 x 3000 mosaic, strip by strip as a render runs them; the scalar references
// run beside the fast stages for comparison.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "AdaptiveDemosaicer.h"
#include "CfaReference.h"
#include "CfaTableStage.h"
#include "ChromaFilter.h"
#include "ChromaReference.h"
#include "DemosaicReference.h"
#include "DirectionMapDemosaicer.h"
#include "SharpenReference.h"
#include "SharpenStage.h"
#include "ThresholdDemosaicer.h"

using namespace lumora;

namespace {

// Runs each stage over a synthetic 12-bit plane in strips and reports megapixels per second. The
// demosaicers share DemosaicWhole, which takes the strip's work as a callback, so a stage object
// and its scalar reference go through the same loop and buffers. The noise, sharpen and chroma
// drivers choose between stage and reference with a flag and work on their own copies of the
// scene. Their windows are taller than the step between them, so neighbouring strips overlap.
constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
// Must stay even and divide kHeight: every strip then starts on the same row parity, which lets
// one mode value serve them all, and DemosaicWhole gets exactly 50 full strips.
constexpr int kStrip = 60;

// Smooth scene with sensor-like noise, 12-bit.
const std::vector<int16_t>& Scene() {
    // Built once, on the first call, and shared as const; a stage that needs writable samples
    // takes a copy.
    static const std::vector<int16_t> scene = [] {
        std::vector<int16_t> s(size_t(kWidth) * kHeight);
        std::mt19937 rng(1);
        std::normal_distribution<double> noise(0, 12);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                // The waves span 600 to 2400, and sites where x + y is odd get 300 more, so the
                // two halves of the checkerboard differ as green and non-green sites of a mosaic
                // do. Noise comes on top, and the clamp keeps the sum within 12 bits before the
                // narrowing cast.
                const double v = 1500 + 900 * std::sin(x / 150.0) * std::cos(y / 110.0) + ((x ^ y) & 1 ? 300 : 0);
                s[size_t(y) * kWidth + x] = int16_t(std::clamp(v + noise(rng), 0.0, 4095.0));
            }
        return s;
    }();
    return scene;
}

// The argument is the pixel count of one iteration; the counter multiplies it by the iterations
// and divides by the elapsed time. Ten passes over 12 million pixels in one second give 120.
void SetRate(benchmark::State& state, double pixels) {
    state.counters["Mpixel/s"] =
        benchmark::Counter(pixels * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

using StripCall =
    std::function<void(int16_t* above, int16_t* strip, int16_t* below, int16_t* g, int16_t* e, int16_t* o, int rows)>;

// The callback receives three rows of context above the strip, the strip itself, the rows below it
// and three output buffers that are reused for every strip.
void DemosaicWhole(benchmark::State& state, const StripCall& call) {
    const std::vector<int16_t>& scene = Scene();
    // The scene padded with three mirrored rows above and below, so every strip
    // reads its context rows in place.
    std::vector<int16_t> padded(size_t(kHeight + 6) * kWidth);
    for (int i = 0; i < kHeight + 6; ++i) {
        int y = i - 3;
        // Mirrors about the edge row without repeating it: row -3 reads row 3, and row 3000 reads
        // 2 * 2999 - 3000 = 2998. Parity is kept, so the mosaic pattern carries on unbroken into
        // the padding.
        y = y < 0 ? -y : (y >= kHeight ? 2 * (kHeight - 1) - y : y);
        std::copy_n(scene.begin() + ptrdiff_t(y) * kWidth, kWidth, padded.begin() + ptrdiff_t(i) * kWidth);
    }
    // The first buffer has room for two rows more than a strip, the other two for one more.
    std::vector<int16_t> g(size_t(kStrip + 2) * kWidth), e(size_t(kStrip + 1) * kWidth), o(size_t(kStrip + 1) * kWidth);
    for (auto _ : state) {
        for (int y0 = 0; y0 < kHeight; y0 += kStrip) {
            // Scene row y0 lies at padded row y0 + 3. For the last strip, y0 = 2940, the rows
            // below start at padded row 3003, the first mirrored one.
            int16_t* strip = padded.data() + size_t(y0 + 3) * kWidth;
            call(strip - 3 * kWidth, strip, strip + size_t(kStrip) * kWidth, g.data(), e.data(), o.data(), kStrip);
        }
        benchmark::DoNotOptimize(g.data());
    }
    SetRate(state, double(kWidth) * kHeight);
}

// Holds the demosaicer by reference, so it must outlive the returned call. Setup comes before
// every Run because the strip pointers change each time; the row pointers Run hands back are not
// used.
StripCall ObjectCall(Demosaicer& d) {
    return [&d](int16_t* a, int16_t* s, int16_t* b, int16_t* g, int16_t* e, int16_t* o, int rows) {
        int16_t *rg, *re, *ro;
        d.Setup(a, s, b, g, e, o, int16_t(rows), int16_t(kWidth), 0);
        benchmark::DoNotOptimize(d.Run(&rg, &re, &ro));
    };
}

void BM_AdaptiveDemosaicer(benchmark::State& state) {
    AdaptiveDemosaicer d;
    d.SetMode(1);
    // 0: the portable green rows, 1: the best the processor has.
    d.UseKernel(state.range(0) ? AdaptiveDemosaicer::Kernel::Best : AdaptiveDemosaicer::Kernel::Portable);
    DemosaicWhole(state, ObjectCall(d));
}
void BM_AdaptiveDemosaicerReference(benchmark::State& state) {
    DemosaicWhole(state, [](int16_t* a, int16_t* s, int16_t* b, int16_t* g, int16_t* e, int16_t* o, int rows) {
        benchmark::DoNotOptimize(reference::AdaptiveInterpolate(a, s, b, g, e, o, rows, kWidth, 1));
    });
}
void BM_ThresholdDemosaicer(benchmark::State& state) {
    ThresholdDemosaicer d;
    d.SetThreshold(100);
    // 0: the portable green rows, 1: the best the processor has.
    d.UseKernel(state.range(0) ? AdaptiveDemosaicer::Kernel::Best : AdaptiveDemosaicer::Kernel::Portable);
    d.SetMode(1);
    DemosaicWhole(state, ObjectCall(d));
}
void BM_ThresholdDemosaicerReference(benchmark::State& state) {
    // The trailing 1 and 100 repeat the mode and threshold set on the stage object; change them
    // together, or the two timings no longer compare like with like.
    DemosaicWhole(state, [](int16_t* a, int16_t* s, int16_t* b, int16_t* g, int16_t* e, int16_t* o, int rows) {
        benchmark::DoNotOptimize(reference::ThresholdInterpolate(a, s, b, g, e, o, rows, kWidth, 1, 100));
    });
}
void BM_DirectionMapDemosaicer(benchmark::State& state) {
    DirectionMapDemosaicer d;
    d.SetMode(1);
    d.SetHorizontalThreshold(120);
    d.SetVerticalThreshold(120);
    DemosaicWhole(state, ObjectCall(d));
}
void BM_DirectionMapDemosaicerReference(benchmark::State& state) {
    // Lives outside the callback so that its storage can be reused from strip to strip.
    std::vector<int32_t> terms;
    DemosaicWhole(state, [&terms](int16_t* a, int16_t* s, int16_t* b, int16_t* g, int16_t* e, int16_t* o, int rows) {
        benchmark::DoNotOptimize(
            reference::DirectionMapInterpolate(a, s, b, g, e, o, rows, kWidth, 1, 120, 120, terms));
    });
}

std::vector<uint16_t> NoiseTable(int scale) {
    std::vector<uint16_t> t(4096);
    // One entry for each 12-bit value, rising by one every 64 steps: a scale of 20 gives 20 at
    // black and 83 at 4095.
    for (int i = 0; i < 4096; ++i) t[size_t(i)] = uint16_t(scale + i / 64);
    return t;
}

// The kernel choice has an effect only when fast is set; the reference path never touches the
// stage.
void CfaWhole(benchmark::State& state, bool fast, CfaTableStage::Kernel kernel = CfaTableStage::Kernel::Best) {
    const std::vector<uint16_t> red = NoiseTable(20), green = NoiseTable(15), blue = NoiseTable(25);
    std::vector<int16_t> plane = Scene();
    CfaTableStage stage;
    stage.width = kWidth;
    stage.height = kStrip + 4;
    stage.size = 4096;
    stage.redTable = red.data();
    stage.greenTable = green.data();
    stage.blueTable = blue.data();
    stage.UseKernel(kernel);
    for (auto _ : state) {
        // Windows of 64 rows advance by 60, so neighbours share four rows. The bound keeps the
        // last one inside the plane: y0 = 2880 ends at row 2943, while 2940 would reach row 3003.
        for (int y0 = 0; y0 + kStrip + 4 <= kHeight; y0 += kStrip) {
            int16_t* p = plane.data() + size_t(y0) * kWidth;
            if (fast)
                benchmark::DoNotOptimize(stage.Run(p));
            else
                benchmark::DoNotOptimize(
                    reference::CfaFilter(p, kWidth, kStrip + 4, 4096, red.data(), green.data(), blue.data()));
        }
    }
    SetRate(state, double(kWidth) * kHeight);
}
// 0: the portable rows, 1: the best the processor has.
void BM_CfaTableStage(benchmark::State& state) {
    CfaWhole(state, true, state.range(0) ? CfaTableStage::Kernel::Best : CfaTableStage::Kernel::Portable);
}
void BM_CfaTableStageReference(benchmark::State& state) { CfaWhole(state, false); }

void SharpenWhole(benchmark::State& state, bool fast) {
    std::vector<int16_t> p1 = Scene(), p2 = Scene(), p3 = Scene();
    int16_t block[28];
    int32_t c[5];
    // Preset 11 fills the kernel block and the five values; both the stage and the reference
    // parameters are set from them, so the two run with equal settings.
    SharpenStage::GetPresetParameters(block, &c[0], &c[1], &c[2], &c[3], &c[4], 11);
    SharpenStage stage;
    std::copy(block, block + 28, stage.kernelBlock);
    stage.divisor = 16;
    stage.gain = c[0];
    stage.coreLow = c[1];
    stage.coreHigh = c[2];
    stage.linearEnd = c[3];
    stage.cutoff = c[4];
    stage.mode = 0;
    stage.width = kWidth;
    stage.height = kStrip + 4;
    const reference::SharpenParameters params{kWidth, kStrip + 4, 0, block, 16, c[0], c[1], c[2], c[3], c[4], 4095};
    for (auto _ : state) {
        for (int y0 = 0; y0 + kStrip + 4 <= kHeight; y0 += kStrip) {
            const size_t off = size_t(y0) * kWidth;
            if (fast)
                benchmark::DoNotOptimize(stage.Apply(p1.data() + off, p2.data() + off, p3.data() + off));
            else
                benchmark::DoNotOptimize(reference::Sharpen(p1.data() + off, p2.data() + off, p3.data() + off, params));
        }
    }
    SetRate(state, double(kWidth) * kHeight);
}
void BM_SharpenStage(benchmark::State& state) { SharpenWhole(state, true); }
void BM_SharpenStageReference(benchmark::State& state) { SharpenWhole(state, false); }

void ChromaWhole(benchmark::State& state, bool fast) {
    std::vector<int16_t> p0 = Scene(), p1 = Scene(), p2 = Scene();
    // Turning the third plane round makes it differ from the other two; three equal planes would
    // leave no colour difference to filter.
    std::reverse(p2.begin(), p2.end());
    const ChromaSettings settings{64, 0, 100, 0, 1, 1};
    ChromaFilter filter;
    filter.SetSettings(&settings);
    // The window has the filter's margin above and below the strip, while the loop still advances
    // by kStrip, so neighbouring windows overlap by twice the margin.
    const int rows = kStrip + 2 * ChromaFilter::kMargin;
    for (auto _ : state) {
        for (int y0 = 0; y0 + rows <= kHeight; y0 += kStrip) {
            const size_t off = size_t(y0) * kWidth;
            if (fast)
                benchmark::DoNotOptimize(
                    filter.Apply(p0.data() + off, p1.data() + off, p2.data() + off, kWidth, rows, 0, 0));
            else
                benchmark::DoNotOptimize(
                    reference::ChromaFilter(p0.data() + off, p1.data() + off, p2.data() + off, kWidth, rows, settings));
        }
    }
    SetRate(state, double(kWidth) * kHeight);
}
void BM_ChromaFilter(benchmark::State& state) { ChromaWhole(state, true); }
void BM_ChromaFilterReference(benchmark::State& state) { ChromaWhole(state, false); }

} // namespace

// The arguments arrive as state.range(0) and select the portable or the best kernel.
BENCHMARK(BM_AdaptiveDemosaicer)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AdaptiveDemosaicerReference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThresholdDemosaicer)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThresholdDemosaicerReference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectionMapDemosaicer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectionMapDemosaicerReference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CfaTableStage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CfaTableStageReference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SharpenStage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SharpenStageReference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChromaFilter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChromaFilterReference)->Unit(benchmark::kMillisecond);
