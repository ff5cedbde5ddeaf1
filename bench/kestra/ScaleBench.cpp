// Resampling a 4000 x 3000 picture of three interleaved 16-bit planes with the
// built-in 32-tap resampler, strip by strip (256 destination rows, one
// destination strip buffer reused), with the gathered and the ring pass:
//   Reduce2   2:1, rate in source pixels per second
//   Enlarge3  1:3, rate in destination pixels per second
// The _Hook variants give the strips a progress hook that always goes on, as
// the plug-ins' hosts do: the passes then report and may be cancelled.
#include "FpResamplePass.h"
#include "FpScaleStrip.h"
#include "Kestra.h"
#include "PsfFilterRecord.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

using namespace kestra;

namespace {

// For each benchmark, run loads the filter from a file, sets it up for one scale, asks for the
// rectangles of every strip and only then times FpScale over those strips. The BM_ functions
// differ just in the scale, the pass function and the hook they hand over. Setup goes from caller
// to filter to strip bracket, and the end undoes these in reverse.
constexpr int32_t kW = 4000, kH = 3000, kPlanes = 3, kStripRows = 256;

// Returns an empty vector when the file can't be opened; run takes that as a reason to skip the
// benchmark.
std::vector<uint8_t> resamplerBytes() {
    std::vector<uint8_t> bytes;
    if (FILE* f = std::fopen(KESTRA_BENCH_RESAMPLER, "rb")) {
        uint8_t buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
        std::fclose(f);
    }
    return bytes;
}

PSFPicture interleaved(uint16_t* data, int32_t columns, int32_t rows, int32_t rowSamples, PSFRect rect, int32_t width,
                       int32_t height) {
    PSFPicture p{};
    p.rect = rect;
    p.width = width;
    p.height = height;
    p.planeCount = kPlanes;
    // Plane i starts at sample i and steps 6 bytes, past the samples of the other two planes.
    for (int i = 0; i < kPlanes; ++i)
        p.planes[i] = {columns, 2 * kPlanes, rows, 2 * rowSamples, PSFSample16b, data + i};
    return p;
}

struct Job {
    PSFRect destination, source, aux;
};

int32_t goOn(int32_t) { return 1; }

void run(benchmark::State& state, double scale, FpResampleFunction pass, FpProgressHook hook = nullptr) {
    PSFCaller caller = 0;
    PSFInitialize(&caller);
    const std::vector<uint8_t> bytes = resamplerBytes();
    PSFFilter f = 0;
    if (bytes.empty() || PSFLoadFilterFromBuffer(caller, bytes.data(), uint32_t(bytes.size()), &f) != PSFSuccess) {
        state.SkipWithError("no resampler");
        PSFTerminate(caller);
        return;
    }
    // The offset keeps pixel centres aligned. At scale 3 it is 1, so source pixel 0 lands on
    // destination pixel 1, the middle of 0 to 2; at 0.5 it is -0.25, so source pixels 0 and 1 land
    // at -0.25 and 0.25, evenly around destination pixel 0.
    const double m[4] = {scale, 0, 0, scale}, o[2] = {(scale - 1) / 2, (scale - 1) / 2};
    PSFAffineSetup(f, m, o);
    const int32_t dw = int32_t(kW * scale), dh = int32_t(kH * scale);
    std::vector<uint16_t> src(size_t(kW) * kH * kPlanes), strip(size_t(dw) * kStripRows * kPlanes);
    std::mt19937 rng(3);
    for (auto& v : src) v = uint16_t(rng());

    // The rectangles of every strip, asked once inside the bracket.
    const PSFRect whole{0, 0, kW, kH};
    PSFStripBegin(f, &whole);
    std::vector<Job> jobs;
    int64_t workSamples = 0;
    // Halving gives 1500 rows in 6 strips, the last of 220; enlarging gives 9000 rows in 36
    // strips, the last of 40.
    for (int32_t y = 0; y < dh; y += kStripRows) {
        Job j{};
        j.destination = PSFRect{0, y, dw, std::min(dh, y + kStripRows)};
        PSFRect second{};
        uint16_t flag = 0;
        PSFRectangles(f, &j.source, &second, &j.aux, &j.destination, &flag, 1, 0);
        // One work buffer serves every strip, so it takes the size of the largest. x1 and y1 count
        // as width and height, which holds while the aux rectangle starts at 0, 0.
        workSamples = std::max<int64_t>(workSamples, int64_t(j.aux.x1) * j.aux.y1 * kPlanes);
        jobs.push_back(j);
    }
    std::vector<uint16_t> work(static_cast<size_t>(workSamples));
    PsfFilterRecord* record = PsfLockFilterRecord(f);
    // The handle is copied out under the lock, as the record pointer is not to be used after the
    // unlock.
    const Handle fp = record->filter;
    PsfUnlockFilterRecord(f);

    for (auto _ : state) {
        for (const Job& j : jobs) {
            const PSFRect& s = j.source;
            PSFPicture S = interleaved(src.data() + (int64_t(s.y0) * kW + s.x0) * kPlanes, s.x1 - s.x0, s.y1 - s.y0, kW,
                                       s, kW, kH);
            PSFPicture D =
                interleaved(strip.data(), dw, j.destination.y1 - j.destination.y0, dw, j.destination, dw, dh);
            PSFPicture W = interleaved(work.data(), j.aux.x1, j.aux.y1, j.aux.x1, j.aux, j.aux.x1, j.aux.y1);
            FpRunRecord r{5, {0, 0, 0}, hook};
            if (FpScale(fp, &S, &W, &D, nullptr, r, FpScaleMode::BothAxesStrip, pass) != FpOk)
                state.SkipWithError("scale failed");
        }
        benchmark::DoNotOptimize(strip.data());
    }
    // Counts the larger of the two pictures: 12 million pixels for the reduction, 108 million for
    // the enlargement. The figure is for one iteration; kIsIterationInvariantRate multiplies it by
    // their number.
    const int64_t pixels = scale < 1 ? int64_t(kW) * kH : int64_t(dw) * dh;
    state.counters["Mpixel/s"] =
        benchmark::Counter(double(pixels) * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
    PSFStripEnd(f);
    PSFFreeFilter(f);
    PSFTerminate(caller);
}

void BM_Reduce2_Fast(benchmark::State& s) { run(s, 0.5, FpResamplePass); }
void BM_Reduce2_Reference(benchmark::State& s) { run(s, 0.5, FpResamplePassReference); }
void BM_Enlarge3_Fast(benchmark::State& s) { run(s, 3.0, FpResamplePass); }
void BM_Enlarge3_Reference(benchmark::State& s) { run(s, 3.0, FpResamplePassReference); }
// Differs from BM_Reduce2_Fast in the hook alone, so the gap between the two is the cost of
// reporting progress.
void BM_Reduce2_Fast_Hook(benchmark::State& s) { run(s, 0.5, FpResamplePass, goOn); }
void BM_Enlarge3_Fast_Hook(benchmark::State& s) { run(s, 3.0, FpResamplePass, goOn); }

BENCHMARK(BM_Reduce2_Fast)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Reduce2_Reference)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Enlarge3_Fast)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Enlarge3_Reference)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Reduce2_Fast_Hook)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Enlarge3_Fast_Hook)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
