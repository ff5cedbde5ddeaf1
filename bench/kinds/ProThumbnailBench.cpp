// A sheet's first look at raw images of the newest models that each store
// their look in the file (as every file saved once does): per image, the
// thumbnail rendered through the colour engine, as a slide's first paint
// renders it. The images are opened outside the timing, as the folder
// watcher opens them; the thumbnails share one profile chain.
#include "ColorEngine.h"
#include "ColorServices.h"
#include "ImagePool.h"
#include "ImageRef.h"
#include "ImageRendering.h"
#include "ProImage.h"
#include "RenderBuffer.h"
#include "StaticProfileTable.h"
#include "ZproWriter.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace NimbalCore;

namespace {

constexpr int kFiles = 64;

std::vector<std::string> Files(ColorEngine* engine) {
    static const std::vector<std::string> paths = [engine] {
        const std::filesystem::path folder = std::filesystem::temp_directory_path() / "lumora-bench-pro-thumbs";
        std::filesystem::create_directories(folder);
        YlmRefPtr<ColorSpaceDesc> look = engine->FindProfile(StaticProfileTable::Description("ZynPortraitLook.icm"));
        if (!look) std::abort();
        std::vector<std::string> list;
        for (int i = 0; i < kFiles; ++i) {
            ZproSpec spec;
            spec.width = 1536, spec.height = 1024, spec.modelCode = 16384;
            spec.SetDefaults();
            spec.Set(1903, ZproValue::Block(look->GetICCData()));
            const std::string p = (folder / ("IMG_" + std::to_string(1000 + i) + ".ZYR")).string();
            if (!WriteZproFile(p, spec)) std::abort();
            list.push_back(p);
        }
        return list;
    }();
    return paths;
}

void BM_ProThumbnailFirstPaint(benchmark::State& state) {
    ::setenv("LUMORA_SYSTEM_DIR", LUMORA_BENCH_SYSTEM_DIR, 1);
    ProImage::InstallPoolSteps();
    ImagePool::Instance();
    ColorEngine* engine = ColorEngine::Instance(0, 1);
    if (engine->GetStartupStatus() != 0) {
        state.SkipWithError("no colour engine");
        return;
    }
    const std::vector<std::string> files = Files(engine);
    size_t next = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto* image = new ProImage(FilePathSpec(files[next++ % files.size()]), ProImage::Plover);
        ImageRef ref(image);
        if (image->Open() != 0) {
            state.SkipWithError("open failed");
            break;
        }
        ImageRendering rendering(ref, *image->GetProcessParams());
        const NbRect area = image->GetNativeThumbnailRect();
        RenderBuffer buffer;
        buffer.SetPixelType(PixelArray::RGB);
        buffer.SetBytesPerSample(1);
        buffer.SetBounds(NbRect(0, 0, area.Width() - 1, area.Height() - 1));
        buffer.SetRowBytes(int32_t(area.Width() * 3));
        state.ResumeTiming();
        buffer.RenderThumbnailFrom(&rendering);
    }
    ColorEngine::DeleteInstance();
    StaticProfileTable::Clear();
}
BENCHMARK(BM_ProThumbnailFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(kFiles);

} // namespace
