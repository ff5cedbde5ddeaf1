// The camera-JPEG and RGB-file engines rendering a 4000 x 3000 picture to
// RGB16 once its pixels are in the cache (the JPEG stream decoded before the
// timing), on 1, 2, 4 and 8 lanes of the worker pool: into a caller's buffer
// of 128 rows, and into one of the whole picture as the core's strips of a
// few thousand rows are.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include <jpeglib.h>

#include "EngineTestSupport.h"
#include "JpegFileEngine.h"
#include "RgbFileEngine.h"
#include "VqOutputTypes.h"
#include "WorkerPool.h"

using namespace lumora;
using namespace lumora::test;

namespace {

// Builds one synthetic RGB picture, encodes it with libjpeg, and times RenderImage on either form
// of it. The registered benchmarks all go through Render and differ only in the engine and the
// height of the caller's buffer; the lane count is the benchmark's argument. The pool is shared by
// the whole process, so Render sets its lanes first and puts them back to ProcessorCount() at the
// end.
constexpr int kWidth = 4000, kHeight = 3000;

// A multiplicative hash of the index gives busy data that is the same on every run. Sample 1, for
// example, is 2654435761 >> 13 = 324027, whose low byte is 187.
std::vector<uint8_t> Pixels() {
    std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 3);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t((i * 2654435761u) >> 13);
    return pixels;
}

std::vector<uint8_t> Jpeg(const std::vector<uint8_t>& pixels) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr error;
    // The standard handler ends the process on a fatal libjpeg error, so no call below returns a
    // failure to check.
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_compress(&cinfo);
    unsigned char* bytes = nullptr;
    unsigned long size = 0;
    // With a null pointer and a size of 0, libjpeg allocates the output itself and enlarges it as
    // needed; the block then belongs to the caller, hence the free below.
    jpeg_mem_dest(&cinfo, &bytes, &size);
    cinfo.image_width = kWidth;
    cinfo.image_height = kHeight;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // The defaults are derived from in_color_space, so that field has to be set before this call.
    jpeg_set_defaults(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW r = const_cast<uint8_t*>(pixels.data()) + size_t(cinfo.next_scanline) * kWidth * 3;
        jpeg_write_scanlines(&cinfo, &r, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // The pointer and size are final only after jpeg_finish_compress, and the bytes are copied out
    // before the block is freed.
    std::vector<uint8_t> out(bytes, bytes + size);
    std::free(bytes);
    return out;
}

void Render(benchmark::State& state, bool jpeg, int bufferRows) {
    WorkerPool::Shared().SetLanes(unsigned(state.range(0)));
    // Static, so the picture is generated and encoded once for all benchmarks and lane counts; the
    // stream is built from the pixels and must follow them.
    static const std::vector<uint8_t> pixels = Pixels();
    static const std::vector<uint8_t> stream = Jpeg(pixels);
    MemoryImage image;
    image.file = jpeg ? stream : pixels;
    JpegFileEngine camera;
    RgbFileEngine rgb;
    JpegFileEngine& engine = jpeg ? camera : rgb;
    RendererImage* self = &image;
    SetParameter(engine, RP_IMAGE, self);
    SetParameter(engine, RP_IS_COLOR, int32_t(1));
    SetParameter(engine, RP_RAW_WIDTH, int32_t(kWidth));
    SetParameter(engine, RP_RAW_HEIGHT, int32_t(kHeight));
    SetParameter(engine, RP_DATA_OFFSET, int32_t(0));
    SetParameter(engine, RP_DATA_SIZE, int32_t(image.file.size()));
    SetParameter(engine, RP_OUTPUT_WINDOW, SdkRect{0, 0, int16_t(kWidth), int16_t(kHeight)});
    SetParameter(engine, RP_OUTPUT_TYPE, int32_t(VQ_TYPE_RGB16));
    // Six bytes a pixel, three 16-bit samples: 128 rows take 3,072,000 bytes and the whole picture
    // 72,000,000.
    std::vector<uint8_t> out(size_t(kWidth) * 6 * size_t(bufferRows));
    // The callback hands the same memory back each time, so a later strip overwrites an earlier
    // one and nothing is kept.
    ImageBufferRecord record{out.data(), uint32_t(out.size()), 0,
                             [](void* buffer, uint32_t, int32_t) -> void* { return buffer; }};
    // The first render decodes the stream; the timed ones take the cache.
    if (engine.RenderImage(&record, nullptr) != VQ_OK) state.SkipWithError("render failed");
    for (auto _ : state) {
        if (engine.RenderImage(&record, nullptr) != VQ_OK) state.SkipWithError("render failed");
        benchmark::DoNotOptimize(out.data());
    }
    WorkerPool::Shared().SetLanes(ProcessorCount());
    state.counters["Mpixel/s"] =
        benchmark::Counter(double(kWidth) * kHeight * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

void BM_CameraJpegToRgb16Lanes(benchmark::State& state) { Render(state, true, 128); }
void BM_CameraJpegWholeToRgb16Lanes(benchmark::State& state) { Render(state, true, kHeight); }
void BM_RgbFileToRgb16Lanes(benchmark::State& state) { Render(state, false, 128); }

// Wall time is measured because work done on pool threads would not show in the calling thread's
// CPU time.
BENCHMARK(BM_CameraJpegToRgb16Lanes)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CameraJpegWholeToRgb16Lanes)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RgbFileToRgb16Lanes)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
