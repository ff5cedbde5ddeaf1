// Rendering a 24-Mpixel baseline JPEG into 8-bit RGB, and its thumbnail
// from the main image at 1/8. bench/kinds/finished_vs_peers.sh runs these beside
// djpeg on the same file. And the refusal of a camera file whose copy was cut
// inside its maker segments, at three sizes: it should cost time in
// proportion to the size, as a folder scan meets such files.
#include "ExportImageArray.h"
#include "FinishedJPEGImage.h"
#include "JpegFixture.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <vector>

using namespace NimbalCore;

namespace {

constexpr int kWidth = 6000, kHeight = 4000;

const std::string& JpegPath() {
    static const std::string path = [] {
        const char* given = std::getenv("LUMORA_BENCH_JPEG");
        const std::string p =
            given ? given : (std::filesystem::temp_directory_path() / "lumora-bench-24mp.jpg").string();
        if (!std::filesystem::exists(p))
            JpegFixture::WriteFile(p, JpegFixture::Encode(JpegFixture::Pattern(kWidth, kHeight, 3, 1), 90));
        return p;
    }();
    return path;
}

void BM_FinishedJpegRender(benchmark::State& state) {
    FinishedJPEGImage image{FilePathSpec(JpegPath())};
    if (image.Open() != 0) {
        state.SkipWithError("open failed");
        return;
    }
    const NbRect size = image.GetNativeImageRect();
    ExportImageArray out;
    out.SetPixelType(PixelArray::RGB);
    out.SetBounds(size);
    out.SetRowBytes(int32_t(size.Width() * 3));
    out.Create(uint64_t(size.Width()) * uint64_t(size.Height()) * 3);
    for (auto _ : state) image.RenderImage(ImageProcessParam(), out, false, nullptr, 1);
    state.SetItemsProcessed(int64_t(state.iterations()) * size.Width() * size.Height());
}
BENCHMARK(BM_FinishedJpegRender)->Unit(benchmark::kMillisecond);

void BM_FinishedJpegThumbnail(benchmark::State& state) {
    FinishedJPEGImage image{FilePathSpec(JpegPath())};
    if (image.Open() != 0) {
        state.SkipWithError("open failed");
        return;
    }
    const NbRect size = image.GetNativeThumbnailRect();
    ExportImageArray out;
    out.SetPixelType(PixelArray::RGB);
    out.SetBounds(size);
    out.SetRowBytes(int32_t(size.Width() * 3));
    out.Create(uint64_t(size.Width()) * uint64_t(size.Height()) * 3);
    for (auto _ : state) {
        // Built again each time: nothing kept from the last round.
        image.FreeCachedData();
        image.RenderThumbnail(ImageProcessParam(), out);
    }
}
BENCHMARK(BM_FinishedJpegThumbnail)->Unit(benchmark::kMillisecond);

// SOI, an Exif APP1, maker segments of the largest length up to 2 MB, then
// a picture; cut at the given number of KB, inside a maker segment.
void BM_FinishedJpegRefuseCut(benchmark::State& state) {
    const uint64_t cut = uint64_t(state.range(0)) * 1024;
    const std::string path =
        (std::filesystem::temp_directory_path() / ("lumora-bench-cut-" + std::to_string(state.range(0)) + "k.jpg"))
            .string();
    std::vector<uint8_t> file{0xFF, 0xD8};
    const std::vector<uint8_t> app1 =
        JpegFixture::Segment(0xE1, {'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0});
    file.insert(file.end(), app1.begin(), app1.end());
    const std::vector<uint8_t> maker = JpegFixture::Segment(0xE4, std::vector<uint8_t>(0xFFFD, 0x3C));
    while (file.size() < cut + maker.size()) file.insert(file.end(), maker.begin(), maker.end());
    file.resize(cut);
    JpegFixture::WriteFile(path, file);
    for (auto _ : state) {
        FinishedJPEGImage image{FilePathSpec(path)};
        if (image.Open() == 0) {
            state.SkipWithError("a cut file opened");
            break;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(cut));
    std::filesystem::remove(path);
}
BENCHMARK(BM_FinishedJpegRefuseCut)->Arg(12)->Arg(400)->Arg(1300)->Unit(benchmark::kMillisecond);

} // namespace
