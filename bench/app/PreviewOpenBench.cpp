// Opening a 6000 x 4000 JPEG file as a preview, up to its picture reduced to
// fit a 1600 x 1200 window, as the window first paints it:
// - BM_PreviewOpenFaster: Faster quality (the coarsest level the file
//   offers, no sharpening or noise reduction);
// - BM_PreviewOpenBetter: Better quality (full size, every setting);
// - BM_ConvertResize: `convert IN -resize 1600x1200 OUT.ppm` on the same
//   file, the peer the Better figure is compared with, in the same run.
#include "ColorEngine.h"
#include "ImagePool.h"
#include "InstalledImageKinds.h"
#include "PictureBitmap.h"
#include "PictureReduction.h"
#include "PreviewDocument.h"
#include "PreviewGeometry.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path& BenchJpeg() {
    static const fs::path path = [] {
        const fs::path file = fs::temp_directory_path() / "lumora-preview-bench-6000x4000.jpg";
        if (!fs::exists(file))
            std::system(
                ("convert -size 6000x4000 -seed 3 plasma:red-blue -quality 90 '" + file.string() + "'").c_str());
        return file;
    }();
    return path;
}

void StartCore() {
    static const bool started = [] {
        NimbalCore::InstalledImageKinds::Install();
        NimbalCore::ImagePool::Instance();
        NimbalCore::ColorEngine::Instance(0, 1);
        return true;
    }();
    (void)started;
}

// The document with no windows around it.
class BenchPreview : public PreviewDocument {
public:
    explicit BenchPreview(int quality) : quality_(quality) { SetPicture(&picture); }
    PictureBitmap picture;

protected:
    bool IsDocumentModified() override { return false; }
    void SetDocumentModified(bool) override {}
    bool HasMainWindow() override { return false; }
    void ClearStatusPanes() override {}
    void RefreshBars(NimbalCore::ImageRendering*) override {}
    int ViewQuality() override { return quality_; }
    void SetMainQuality(int) override {}
    void PictureChanged() override {}
    void CropChanged(bool) override {}
    void CloseWithoutAsking() override {}
    void SoundsOfImageChanged() override {}
    void Renamed(const std::string&) override {}
    void OpenCloseUpBar(NimbalCore::ImageRendering*) override {}
    void ActivateImage(const NimbalCore::FilePathSpec&) override {}

private:
    int quality_;
};

void OpenFitted(benchmark::State& state, int quality) {
    StartCore();
    const std::string path = BenchJpeg().string();
    for (auto _ : state) {
        {
            BenchPreview doc(quality);
            if (!doc.OpenImage(path)) {
                state.SkipWithError("the file did not open");
                return;
            }
            int width = 0, height = 0;
            doc.picture.GetSize(width, height);
            PreviewGeometry geometry;
            const NimbalCore::NbRect bounds = doc.GetImageBounds();
            geometry.FitToWindow(int(bounds.Width()), int(bounds.Height()), 1600, 1200);
            PictureReduction::Source source;
            source.pixels = static_cast<const uint8_t*>(doc.picture.GetPixels());
            source.width = width;
            source.height = height;
            source.rowBytes = doc.picture.GetRowBytes();
            source.channels = doc.picture.GetChannels();
            std::vector<uint8_t> screen(size_t(geometry.PictureWidth()) * geometry.PictureHeight() * 3);
            PictureReduction::Reduce(source, screen.data(), geometry.PictureWidth(), geometry.PictureHeight());
            benchmark::DoNotOptimize(screen.data());
        }
        // The next opening reads the file again.
        state.PauseTiming();
        NimbalCore::ImagePool::DeleteInstance();
        NimbalCore::ImagePool::Instance();
        state.ResumeTiming();
    }
}

void BM_PreviewOpenFaster(benchmark::State& state) { OpenFitted(state, 0); }
void BM_PreviewOpenBetter(benchmark::State& state) { OpenFitted(state, 1); }

void BM_ConvertResize(benchmark::State& state) {
    const std::string command = "convert '" + BenchJpeg().string() + "' -resize 1600x1200 '" +
                                (fs::temp_directory_path() / "lumora-preview-bench.ppm").string() + "'";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("convert failed");
}

BENCHMARK(BM_PreviewOpenFaster)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PreviewOpenBetter)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ConvertResize)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
