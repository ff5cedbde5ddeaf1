// A raw image of 4000 x 3000 in a preview at Faster quality: the first
// picture against the picture after a change of exposure, as the Exposure
// and Tone dialog's preview makes it (the new parameters applied to the
// rendering, the picture rendered again). Each iteration opens the file
// afresh and then moves the exposure by half a stop:
//   BM_RawFasterFirstThenExposure   counters first_ms, exposure_ms and ratio
//                                   (exposure over first; the aim is at
//                                   most 1.5)
//
//   LUMORA_PROGRAM_DIR=build/bin build/bench/preview_exposure_bench
#include "ColorEngine.h"
#include "ImagePool.h"
#include "ImageRendering.h"
#include "InstalledImageKinds.h"
#include "PictureBitmap.h"
#include "PreviewDocument.h"
#include "PreviewParamsApply.h"
#include "ZyrSample.h"
#include "ZyrWriter.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// The sensor keeps a margin of 2 pixels on each side.
constexpr uint32_t kExposureBenchSensorWidth = 4004, kExposureBenchSensorHeight = 3004;

const std::string& ExposureBenchRaw() {
    static const std::string path = [] {
        const std::string p = (fs::temp_directory_path() / "lumora-preview-exposure-4000x3000.zyr").string();
        ZyrSampleOptions o;
        o.sensorWidth = kExposureBenchSensorWidth;
        o.sensorHeight = kExposureBenchSensorHeight;
        o.settingsData = true;
        ZyrWriter writer(o.order);
        ZyrSample::Fill(writer, o);
        const std::vector<uint8_t> bytes = writer.Build();
        std::ofstream(p, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return p;
    }();
    return path;
}

// The document with no windows around it, at Faster quality.
class ExposureBenchPreview : public PreviewDocument {
public:
    ExposureBenchPreview() { SetPicture(&picture); }
    PictureBitmap picture;
    int pictureChanges = 0;

protected:
    bool IsDocumentModified() override { return false; }
    void SetDocumentModified(bool) override {}
    bool HasMainWindow() override { return false; }
    void ClearStatusPanes() override {}
    void RefreshBars(NimbalCore::ImageRendering*) override {}
    int ViewQuality() override { return 0; }
    void SetMainQuality(int) override {}
    void PictureChanged() override { ++pictureChanges; }
    void CropChanged(bool) override {}
    void CloseWithoutAsking() override {}
    void SoundsOfImageChanged() override {}
    void Renamed(const std::string&) override {}
    void OpenCloseUpBar(NimbalCore::ImageRendering*) override {}
    void ActivateImage(const NimbalCore::FilePathSpec&) override {}
};

double ExposureBenchMs(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

void BM_RawFasterFirstThenExposure(benchmark::State& state) {
    static const bool started = [] {
        NimbalCore::InstalledImageKinds::Install();
        NimbalCore::ImagePool::Instance();
        NimbalCore::ColorEngine::Instance(0, 1);
        return true;
    }();
    (void)started;
    const std::string path = ExposureBenchRaw();
    double first = 0, exposure = 0;
    for (auto _ : state) {
        ExposureBenchPreview doc;
        const auto opened = std::chrono::steady_clock::now();
        if (!doc.OpenImage(path)) {
            state.SkipWithError("the raw file did not open (LUMORA_PROGRAM_DIR=build/bin?)");
            return;
        }
        const auto shown = std::chrono::steady_clock::now();
        NimbalCore::ImageRendering* rendering = doc.GetRenderingOrNull();
        const NimbalCore::ImageProcessParam before = rendering->GetProcessParam();
        NimbalCore::ImageProcessParam next = before;
        next.exposureCompensation = before.exposureCompensation + 0.5f;
        const int changesBefore = doc.pictureChanges;
        bool changed = false;
        PreviewParamsApply::Apply(next, rendering, &changed);
        if (changed) doc.ShowChangedParams(before);
        const auto changedAt = std::chrono::steady_clock::now();
        if (!changed || doc.pictureChanges == changesBefore) {
            state.SkipWithError("the exposure change rendered no new picture");
            return;
        }
        first += ExposureBenchMs(shown - opened);
        exposure += ExposureBenchMs(changedAt - shown);
        // The next opening reads the file again.
        state.PauseTiming();
        NimbalCore::ImagePool::DeleteInstance();
        NimbalCore::ImagePool::Instance();
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    state.counters["first_ms"] = first / n;
    state.counters["exposure_ms"] = exposure / n;
    state.counters["ratio"] = first > 0 ? exposure / first : 0;
}

BENCHMARK(BM_RawFasterFirstThenExposure)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace
