// The strip renderer's own cost, against the same bytes moved by one plain
// loop; the thumbnail reduction of a large source; the shift copy of
// TransformPixels.
#include "BlockOMemoryPool.h"
#include "FakeImage.h"
#include "ImagePool.h"
#include "RenderBuffer.h"
#include "Thumbnail.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <sys/resource.h>
#include <vector>

using namespace NimbalCore;
using coretest::FakeImage;

namespace {

// StripSource takes the place of a camera file: when the renderer asks for a strip it only copies
// prepared rows, so little but the renderer's own work is timed. BM_RenderBaseline copies from the
// same prepared rows and reports the same byte count, which makes the two rates directly
// comparable. The thumbnail and shift benchmarks build their own input. Inputs are filled before
// the timed loops.
constexpr int kWidth = 6000, kHeight = 4000;

// The count covers the whole process since its start, so only the difference of two readings means
// anything.
int64_t MinorFaults() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// A kind whose data source copies a prepared 16-bit strip.
class StripSource : public FakeImage {
public:
    StripSource() : FakeImage("/bench/IMG_0001.ZYR", kWidth, kHeight), strip(size_t(kWidth) * 3 * 2000) {
        // Takes bits 16 to 31 of the product as the sample: i = 1 gives 2654435761 >> 16 = 40503,
        // i = 0 gives 0. Neighbouring samples thus differ widely.
        for (size_t i = 0; i < strip.size(); ++i) strip[i] = uint16_t(i * 2654435761u >> 16);
        resolutionDivisor_ = 1;
    }
    // The rect's right edge is exclusive here, unlike the NbRect bounds below. Rows come from the
    // start of the prepared strip whatever the rect's top or left.
    void GetImageRectangleFromCameraSDK(int, const ImageProcessParam&, const FilterRect& rect, float,
                                        VrelSharpenPlanes& layout, int, int, ProgressCB*) override {
        peakPooled = std::max(peakPooled, BlockOMemoryPool::Instance(true)->GetPooledBytes());
        const size_t rowBytes = size_t(rect.right - rect.left) * 6;
        // Goes row by row because the destination has its own stride, and wraps after the 2000
        // prepared rows: row 2001 reads row 1 again.
        for (int32_t r = 0; r < layout.rows; ++r)
            std::memcpy(static_cast<uint8_t*>(layout.plane[0]) + int64_t(r) * layout.rowStride,
                        strip.data() + size_t(r % 2000) * kWidth * 3, rowBytes);
    }
    std::vector<uint16_t> strip;
    uint64_t peakPooled = 0;
};

void BM_RenderImageInternal(benchmark::State& state) {
    StripSource* image = new StripSource;
    ImageRef hold(image);
    std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 3);
    // Create and Free do nothing, so the pixels stay owned by the vector and the renderer writes
    // into memory that is already there.
    struct Destination : PixelArray {
        void Create(uint64_t) override {}
        void Free() override {}
        void* GetData() const override { return data; }
        void* data = nullptr;
    } destination;
    destination.data = pixels.data();
    // Bounds are inclusive: 0 to 5999 makes 6000 columns of 3 bytes, hence 18000 bytes a row.
    destination.SetBounds(NbRect(0, 0, kWidth - 1, kHeight - 1));
    destination.SetRowBytes(kWidth * 3);
    // Read after the vectors are filled, so that first touching their pages is not charged to the
    // renders.
    const int64_t faults = MinorFaults();
    for (auto _ : state) {
        image->RenderKind(ImageProcessParam(), destination, false, nullptr, 0);
        benchmark::ClobberMemory();
    }
    // Fresh pages per render: none once the working block is kept.
    state.counters["page_faults"] =
        benchmark::Counter(double(MinorFaults() - faults), benchmark::Counter::kAvgIterations);
    state.counters["peak_pooled_MiB"] = double(image->peakPooled) / 1048576.0;
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 3);
    hold.Reset();
    ImagePool::DeleteInstance();
}
BENCHMARK(BM_RenderImageInternal)->Unit(benchmark::kMillisecond);

// The data source's copy and the 16-to-8 shift as one plain loop over the
// same bytes, strip by strip through a block of the renderer's size.
void BM_RenderBaseline(benchmark::State& state) {
    StripSource source;
    std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 3);
    // The renderer's strips of this size: 1334, 1334 and 1332 rows, in one
    // block kept from render to render as the renderer keeps its own.
    const int stripRows = 1334;
    std::vector<uint16_t> kept(size_t(kWidth) * 3 * stripRows);
    for (auto _ : state) {
        uint16_t* block = kept.data();
        // Strips start at rows 0, 1334 and 2668; min cuts the last one to the 1332 rows that are
        // left.
        for (int top = 0; top < kHeight; top += stripRows) {
            const int rows = std::min(stripRows, kHeight - top);
            for (int r = 0; r < rows; ++r)
                std::memcpy(block + size_t(r) * kWidth * 3, source.strip.data() + size_t(r % 2000) * kWidth * 3,
                            size_t(kWidth) * 6);
            uint8_t* out = pixels.data() + size_t(top) * kWidth * 3;
            const size_t n = size_t(kWidth) * 3 * rows;
            for (size_t j = 0; j < n; ++j) out[j] = uint8_t(block[j] >> 8);
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 3);
}
BENCHMARK(BM_RenderBaseline)->Unit(benchmark::kMillisecond);

void BM_ThumbnailReduce(benchmark::State& state) {
    const int mode = int(state.range(0));
    std::vector<uint16_t> row(size_t(kWidth) * 3);
    for (size_t i = 0; i < row.size(); ++i) row[i] = uint16_t(i * 40503u);
    const auto* bytes = reinterpret_cast<const uint8_t*>(row.data());
    for (auto _ : state) {
        // Built anew each round, so setup and finishing count along with the 4000 rows, which all
        // hold the same data.
        Thumbnail t;
        t.Setup(NbRect(0, 0, kWidth - 1, kHeight - 1), 3, 2, 0, mode, -1);
        for (int y = 0; y < kHeight; ++y) t.AddRow(bytes);
        t.Finish();
        benchmark::DoNotOptimize(t.GetPixels());
    }
}
BENCHMARK(BM_ThumbnailReduce)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_TransformPixelsShift(benchmark::State& state) {
    const int bits = int(state.range(0));
    FakeImage image("/bench/shift.tif");
    const int columns = 6000, rows = 64;
    std::vector<uint16_t> source(size_t(columns) * rows * 3, 0x1234);
    std::vector<uint8_t> destination(size_t(columns) * rows * 3 * (bits / 8));
    // Describes interleaved pixels by byte strides: 16 bits give a pixel stride of 6 and planes at
    // offsets 0, 2 and 4; 8 bits give 3 and offsets 0, 1 and 2.
    auto planes = [&](void* base, int b) {
        VrelSharpenPlanes p{};
        p.channels = 3;
        p.bitsPerSample = b;
        p.pixelStride = 3 * b / 8;
        p.rowStride = columns * p.pixelStride;
        p.rows = rows;
        p.columns = columns;
        for (int k = 0; k < 3; ++k) p.plane[k] = static_cast<uint8_t*>(base) + k * b / 8;
        return p;
    };
    const VrelSharpenPlanes from = planes(source.data(), 16), to = planes(destination.data(), bits);
    for (auto _ : state) {
        image.TransformPixels(nullptr, from, to);
        benchmark::ClobberMemory();
    }
    // The iterations are multiplied in here, so kIsRate only has to divide by the time.
    state.counters["Mpixel/s"] =
        benchmark::Counter(double(columns) * rows * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TransformPixelsShift)->Arg(8)->Arg(16);

} // namespace
