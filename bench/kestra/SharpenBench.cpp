// Sharpening a 4000 x 3000 picture of three interleaved 16-bit planes in
// gain-table mode, strip engine with the fast and the reference pass:
//   Plane0_7taps  plane 0 sharpened, planes 1 and 2 copied (the sharpen
//                 library's case)
//   All_15taps    all three planes
// and one convolution pass alone. Rates are in pixels per second. The _Hook
// variant gives the strip a progress hook that always goes on, as the
// plug-ins' hosts do. Times are wall-clock: the passes run on every lane.
#include "FpConvolvePass.h"
#include "FpFilterRecord.h"
#include "FpSharpenStrip.h"
#include "Kestra.h"
#include "PsfFilterRecord.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

using namespace kestra;

namespace {

// Two levels are timed over the same random picture: sharpen runs the strip engine with a filter
// built by Fixture, while pass calls a single pass function directly with hand-made kernels and
// scratch memory, without any filter. The benchmarks share one Fixture, built on first use, so the
// picture is filled once and outside the timed loops.
constexpr int32_t kW = 4000, kH = 3000, kPlanes = 3;

// Holds the library caller and two buffers of 36 million samples, 72 MB each. The fixed seed gives
// the same noise in every run.
struct Fixture {
    PSFCaller caller = 0;
    std::vector<uint16_t> src, dst;
    Fixture() {
        PSFInitialize(&caller);
        std::mt19937 rng(1);
        src.resize(size_t(kW) * kH * kPlanes);
        for (auto& v : src) v = uint16_t(rng());
        dst.resize(src.size());
    }
    PSFPicture picture(std::vector<uint16_t>& data) const {
        PSFPicture p{};
        p.rect = {0, 0, kW, kH};
        p.width = kW;
        p.height = kH;
        p.planeCount = kPlanes;
        // Plane i starts i samples in; its next sample is 6 bytes further on, its next row 24000.
        for (int i = 0; i < kPlanes; ++i)
            p.planes[i] = {kW, 2 * kPlanes, kH, 2 * kPlanes * kW, PSFSample16, data.data() + i};
        return p;
    }
    // A 64-variant unsharp filter with blend pairs, set up with a gain table.
    PSFFilter filter(int32_t taps) {
        std::vector<double> k, pairs;
        const int32_t c = taps / 2;
        for (int32_t v = 0; v < 64; ++v) {
            double sum = 0;
            std::vector<double> blur(static_cast<size_t>(taps));
            // Triangular weights: 7 taps give 1, 2, 3, 4, 3, 2, 1 with the sum 16, and the
            // division below brings the kernel's sum to 1.
            for (int32_t t = 0; t < taps; ++t) sum += blur[size_t(t)] = double(c + 1 - std::abs(t - c));
            for (double b : blur) k.push_back(b / sum);
            // Each pair adds up to 1, and its two weights move further apart with the variant: 0
            // and 1 for v = 0, -0.5 and 1.5 for v = 32.
            pairs.push_back(-v / 64.0);
            pairs.push_back(1 + v / 64.0);
        }
        const double level = 1.0;
        PSFFilter f = 0;
        PSFCreateFilterFromData(caller, 1, 1, 64, taps, &level, k.data(), pairs.data(), &f);
        uint8_t table[256];
        for (int i = 0; i < 256; ++i) table[i] = uint8_t(i);
        PSFSharpenSetupT(f, 1.0, 1, table, 2);
        return f;
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

int32_t goOn(int32_t) { return 1; }

void sharpen(benchmark::State& state, int32_t taps, bool allPlanes, FpPassFunction pass,
             FpProgressHook hook = nullptr) {
    Fixture& fx = fixture();
    const PSFFilter f = fx.filter(taps);
    PsfFilterRecord* r = PsfLockFilterRecord(f);
    const Handle fp = r->filter;
    const int32_t level = r->levelIndex, gain = r->gainIndex;
    PsfUnlockFilterRecord(f);
    PSFPicture s = fx.picture(fx.src), d = fx.picture(fx.dst), work{};
    // Besides the taps, this is what sets the Plane0 runs apart from the All runs: destination
    // planes 1 and 2 carry no data pointer.
    if (!allPlanes) d.planes[1].data = d.planes[2].data = nullptr;
    const PSFRect aux{0, 0, kH, kW}; // transposed in gain-table mode
    PSFAllocPicture(&s, &aux, &work);
    for (auto _ : state) {
        const FpStatus st = FpSharpenStripKind5(fp, level, gain, level, gain, &s, &s, &work, &d, hook, taps, pass);
        if (st != FpOk) state.SkipWithError("sharpen failed");
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kW) * kH);
    // Only the work picture was allocated by the library; s and d point into the fixture's vectors
    // and must not go through PSFFreePicture.
    PSFFreePicture(&work);
    PSFFreeFilter(f);
}

void BM_Sharpen_Plane0_7taps(benchmark::State& s) { sharpen(s, 7, false, FpConvolvePass); }
void BM_Sharpen_Plane0_7taps_Reference(benchmark::State& s) { sharpen(s, 7, false, FpConvolvePassReference); }
void BM_Sharpen_All_15taps(benchmark::State& s) { sharpen(s, 15, true, FpConvolvePass); }
void BM_Sharpen_Plane0_7taps_Hook(benchmark::State& s) { sharpen(s, 7, false, FpConvolvePass, goOn); }
void BM_Sharpen_All_15taps_Reference(benchmark::State& s) { sharpen(s, 15, true, FpConvolvePassReference); }

// One row pass over plane 0 with per-sample kernels (the gain-table case).
void pass(benchmark::State& state, FpPassFunction run) {
    Fixture& fx = fixture();
    const int32_t T = int32_t(state.range(0));
    std::vector<int32_t> taps(size_t(64 * 2 * T), 8);
    std::vector<const int32_t*> table(256);
    // Four neighbouring entries share a kernel, and each pointer aims at the middle of its block
    // of 2 * T values, leaving T of them on either side. With T = 7, entry 9 takes kernel 2: 2 *
    // 14 + 7 = 35, within the block from 28 to 41.
    for (int c = 0; c < 256; ++c) table[size_t(c)] = taps.data() + (c / 4) * 2 * T + T;
    std::vector<uint16_t> out(size_t(kW) * kH);
    const PSFPlane in{kW, 2 * kPlanes, kH, 2 * kPlanes * kW, PSFSample16, fx.src.data()};
    const PSFPlane o{kW, 2, kH, 2 * kW, PSFSample16, out.data()};
    const size_t scratchSize = size_t(kW + T) * kFpPassBlock;
    std::vector<int32_t> ring(static_cast<size_t>(T)), line(scratchSize), sums(scratchSize);
    std::vector<uint8_t> control(scratchSize);
    // The scratch record only borrows the vectors, which must stay alive and keep their size while
    // the pass runs.
    FpPassScratch scratch{line.data(), sums.data(), control.data(), kW, T, kFpPassBlock};
    FpPassArgs a{};
    a.input = &in;
    a.inputValid = a.inputStart = a.outputLines = a.outputSamples = {0, 0, kW, kH};
    a.output = &o;
    // The input is its own control, so a sample's kernel is chosen from the picture itself.
    a.control = &in;
    a.controlBuffer = a.controlStart = {0, 0, kW, kH};
    a.taps = T;
    a.fractionBits = 9;
    a.kernels = table.data();
    a.ring = ring.data();
    a.scratch = &scratch;
    for (auto _ : state) run(a);
    state.SetItemsProcessed(state.iterations() * int64_t(kW) * kH);
}

void BM_Pass(benchmark::State& s) { pass(s, FpConvolvePass); }
void BM_Pass_Reference(benchmark::State& s) { pass(s, FpConvolvePassReference); }

} // namespace

BENCHMARK(BM_Sharpen_Plane0_7taps)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Sharpen_Plane0_7taps_Reference)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Sharpen_All_15taps)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Sharpen_All_15taps_Reference)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Sharpen_Plane0_7taps_Hook)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Pass)->Arg(7)->Arg(15)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Pass_Reference)->Arg(7)->Arg(15)->Unit(benchmark::kMillisecond)->UseRealTime();
