// A whole raw-engine render of a synthetic 4000 x 3000 family-1 mosaic to RGB16:
// cache decoding (plain big-endian samples or lossless JPEG) and every strip
// stage, delivered strip by strip as a caller with a small buffer takes it. The
// same for the version-3 engine, plain, and with its chroma filter and eight
// concealed columns. The family-1 render again on 1, 2, 4, 6 and 8 lanes of the
// worker pool, whole and with the sensor data already decoded; the version-3
// and family-2 engines' decoded renders on the same lanes.
#include <benchmark/benchmark.h>

#include <vector>

#include "RawEngineF2.h"
#include "RawEngineFixture.h"
#include "RawEngineV3.h"
#include "RawEngineV3Fixture.h"
#include "VqOutputTypes.h"
#include "WorkerPool.h"

using namespace lumora;
using namespace lumora::test;

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

enum class Engine { Family1, V3, V3Filtered, Family2 };

// The family-2 engine's own tables: identity transfer tables, the old files'
// tone levels, a shifted table that undoes the raise to 16 bits.
struct F2Tables {
    std::vector<uint16_t> curve = std::vector<uint16_t>(4096), shifted = std::vector<uint16_t>(65536);
    CurveState state{};
    void Configure(RawEngineF2& engine) {
        for (int i = 0; i < 4096; ++i) curve[size_t(i)] = uint16_t(i);
        for (int i = 0; i < 65536; ++i) shifted[size_t(i)] = uint16_t(i >> 4);
        SetParameter(engine, RP_DATA_FORMAT, int32_t(2));
        SetParameter(engine, RP_MODEL_ID, int32_t(13));
        SetParameter(engine, RP_F2_CURVE_A, curve.data());
        SetParameter(engine, RP_F2_CURVE_A_SIZE, int32_t(4096));
        SetParameter(engine, RP_F2_CURVE_B, curve.data());
        SetParameter(engine, RP_F2_CURVE_B_SIZE, int32_t(4096));
        SetParameter(engine, RP_SHIFTED_TABLE, shifted.data());
        SetParameter(engine, RP_SHIFTED_TABLE_SIZE, int32_t(shifted.size()));
        SetParameter(engine, RP_FINAL_TABLE, curve.data());
        SetParameter(engine, RP_FINAL_TABLE_SIZE, int32_t(4096));
        SetParameter(engine, RP_DIRECTION_THRESHOLD_H, int32_t(640));
        SetParameter(engine, RP_DIRECTION_THRESHOLD_V, int32_t(640));
        std::memcpy(engine.Parameter(RP_COLOR_MATRIX_2), engine.Parameter(RP_COLOR_MATRIX), sizeof(RationalValue) * 9);
        std::memcpy(engine.Parameter(RP_COLOR_MATRIX_3), engine.Parameter(RP_COLOR_MATRIX), sizeof(RationalValue) * 9);
        state.midLevel = 2568;
        state.whiteLevel = 3612;
        state.toneStale = state.curvesStale = state.thumbCurvesStale = 1;
        void* record = &state;
        SetParameter(engine, RP_CURVE_STATE, record);
    }
};

// lanes 0: the pool as the process sized it; keepDecoded: the sensor data is
// decoded once, before the timing; windowRows: only that many rows from the
// middle of the picture, in a caller's buffer that holds them all (as a
// preview's strips are asked for), else the whole picture in 128-row strips.
void RenderWhole(benchmark::State& state, bool compressed, Engine kind = Engine::Family1, unsigned lanes = 0,
                 bool keepDecoded = false, int windowRows = 0) {
    if (lanes) WorkerPool::Shared().SetLanes(lanes);
    const Sensor sensor = BusySensor(kWidth, kHeight, 1);
    const RawFile file = compressed ? LosslessFile(sensor) : PlainFile(sensor);
    EngineOptions o;
    o.offsets = true;
    o.gainMap = true;
    o.sharpen = true;
    o.identityCurves = false;
    o.demosaicThreshold = 100;
    o.balance[0] = 700;
    o.balance[2] = 500;
    RawEngine family1;
    RawEngineV3 v3;
    RawEngineF2 family2;
    RawEngine& engine = kind == Engine::Family1   ? family1
                        : kind == Engine::Family2 ? static_cast<RawEngine&>(family2)
                                                  : static_cast<RawEngine&>(v3);
    MemoryImage image;
    EngineSetup setup;
    setup.Configure(engine, image, file, kWidth, kHeight, o);
    F2Tables f2;
    if (kind == Engine::Family2) f2.Configure(family2);
    V3Setup v3Setup;
    V3Options v3Options;
    if (kind == Engine::V3Filtered) {
        v3Options.chromaLevel = 100;
        v3Options.badColumns = {100, 101, 777, 1500, 2222, 2900, 3333, 3900};
    }
    if (kind == Engine::V3 || kind == Engine::V3Filtered) v3Setup.Configure(v3, kWidth, kHeight, v3Options);
    SetParameter(engine, RP_OUTPUT_TYPE, int32_t(VQ_TYPE_RGB16));
    if (windowRows)
        SetParameter(engine, RP_OUTPUT_WINDOW, SdkRect{0, int16_t(kHeight / 2), int16_t(kWidth), int16_t(windowRows)});
    std::vector<uint8_t> strip(size_t(kWidth) * 6 * size_t(windowRows ? windowRows : 128));
    ImageBufferRecord record{strip.data(), uint32_t(strip.size()), 0,
                             [](void* buffer, uint32_t, int32_t) -> void* { return buffer; }};
    if (keepDecoded && engine.RenderImage(&record, nullptr) != VQ_OK) state.SkipWithError("render failed");
    for (auto _ : state) {
        if (!keepDecoded) engine.FreeCache(); // every round reads and decodes the sensor data again
        const VqStatus s = engine.RenderImage(&record, nullptr);
        if (s != VQ_OK) state.SkipWithError("render failed");
        benchmark::DoNotOptimize(strip.data());
    }
    if (lanes) WorkerPool::Shared().SetLanes(ProcessorCount());
    state.counters["Mpixel/s"] =
        benchmark::Counter(double(kWidth) * (windowRows ? windowRows : kHeight) * double(state.iterations()) / 1e6,
                           benchmark::Counter::kIsRate);
}

void BM_RawEngineRenderPlainToRgb16(benchmark::State& state) { RenderWhole(state, false); }
void BM_RawEngineRenderLosslessJpegToRgb16(benchmark::State& state) { RenderWhole(state, true); }

void BM_RawEngineV3RenderPlainToRgb16(benchmark::State& state) { RenderWhole(state, false, Engine::V3); }
void BM_RawEngineV3RenderLosslessJpegToRgb16(benchmark::State& state) { RenderWhole(state, true, Engine::V3); }
void BM_RawEngineV3RenderChromaAndColumnsToRgb16(benchmark::State& state) {
    RenderWhole(state, false, Engine::V3Filtered);
}

// The lane curve: the whole render and the strip work after decoding.
void BM_RawEngineRenderLosslessJpegToRgb16Lanes(benchmark::State& state) {
    RenderWhole(state, true, Engine::Family1, unsigned(state.range(0)));
}
void BM_RawEngineRenderDecodedToRgb16Lanes(benchmark::State& state) {
    RenderWhole(state, true, Engine::Family1, unsigned(state.range(0)), true);
}

void BM_RawEngineV3RenderDecodedToRgb16Lanes(benchmark::State& state) {
    RenderWhole(state, true, Engine::V3, unsigned(state.range(0)), true);
}
void BM_RawEngineF2RenderToRgb16Lanes(benchmark::State& state) {
    RenderWhole(state, false, Engine::Family2, unsigned(state.range(0)), true);
}
// One strip of 128 rows (a preview's) and one of 1500 rows (as the core's
// strips of a whole picture are), each in a buffer of its own size.
void BM_RawEngineRenderOneStripOf128RowsLanes(benchmark::State& state) {
    RenderWhole(state, true, Engine::Family1, unsigned(state.range(0)), true, 128);
}
void BM_RawEngineRenderOneStripOf1500RowsLanes(benchmark::State& state) {
    RenderWhole(state, true, Engine::Family1, unsigned(state.range(0)), true, 1500);
}

BENCHMARK(BM_RawEngineRenderLosslessJpegToRgb16Lanes)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(6)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_RawEngineRenderDecodedToRgb16Lanes)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(6)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_RawEngineV3RenderDecodedToRgb16Lanes)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(6)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_RawEngineF2RenderToRgb16Lanes)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(6)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_RawEngineRenderOneStripOf128RowsLanes)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_RawEngineRenderOneStripOf1500RowsLanes)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_RawEngineRenderPlainToRgb16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawEngineRenderLosslessJpegToRgb16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawEngineV3RenderPlainToRgb16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawEngineV3RenderLosslessJpegToRgb16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawEngineV3RenderChromaAndColumnsToRgb16)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
