// The contact sheet's batch save of 20 finished JPEG files of 3000 x 2000:
// to 8-bit TIFF with the working-space profile embedded, and to JPEG of
// quality "high". bench/save_vs_convert.sh runs these beside ImageMagick's
// convert over the same files. The folder is LUMORA_BENCH_SAVE_DIR (made by
// the script), with the files IN01.jpg to IN20.jpg.
#include "FakeShell.h"
#include "FinishedJPEGImage.h"
#include "ImageRef.h"
#include "ImageRendering.h"
#include "ProfileItemManager.h"
#include "SheetBatchSaver.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>

using namespace NimbalCore;

namespace {

// The batch's windows, answered silently: nothing exists at the targets.
class SilentBatchUI : public SendImageUI {
public:
    // A fresh one is made for every question asked, so no answer carries over to a later one, and
    // each is answered the same way without a window.
    class None : public Question {
    public:
        void SetSecondButtonText(const std::string&) override {}
        int Ask(const std::string&) override { return 2; }
        bool YesToAll() const override { return false; }
    };
    class Bar : public Progress {
    public:
        // The bar never reports a cancel, so a pass is not cut short from here and each one has
        // all twenty entries to save.
        bool CancelPressed() override { return false; }
        void Step() override {}
        void Close() override {}
        void KeepResponsive() override {}
    };
    void BeginWaitCursor() override {}
    void RestoreWaitCursor() override {}
    void EndWaitCursor() override {}
    std::unique_ptr<Question> MakeQuestion() override { return std::make_unique<None>(); }
    std::unique_ptr<Progress> MakeProgress(int, int) override { return std::make_unique<Bar>(); }
    void Pause(int) override {}
};

// Opening the files and making their renderings happens once, ahead of the loop, so the figure
// holds the saving alone. The images and renderings are reused by every pass.
void SaveTwenty(benchmark::State& state, bool jpeg) {
    const char* folder = std::getenv("LUMORA_BENCH_SAVE_DIR");
    if (!folder) {
        state.SkipWithError("LUMORA_BENCH_SAVE_DIR not set");
        return;
    }
    FakeProfileStore settings;
    ProfileItemManager pm;
    // Both formats' settings are made whichever format is run, so the two benchmarks differ only
    // in the save call and the output folder.
    pm.SetInt(PI_WORKING_SPACE_OUTPUT_MODE, 1);
    pm.SetInt(PI_TIFF_16_BIT, 0);
    pm.SetInt(PI_EMBED_PROFILE_TIFF, 1);
    pm.SetInt(PI_EMBED_PROFILE_JPEG, 0);
    pm.SetInt(PI_JPEG_IMAGE_QUALITY, 2);
    std::vector<ImageRef> images;
    SheetBatchSaver::Entries entries;
    // The files count from 1 with two digits: i = 1 gives /IN01.jpg and i = 20 gives /IN20.jpg.
    for (int i = 1; i <= 20; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/IN%02d.jpg", i);
        auto* image = new FinishedJPEGImage(FilePathSpec(std::string(folder) + name));
        // The reference goes into the vector before Open is tried, so the early return on a
        // failure leaves no bare pointer behind.
        images.emplace_back(image);
        if (image->Open() != 0) {
            state.SkipWithError("open failed");
            return;
        }
        ImageProcessParam params;
        // The crop is the whole image, so every pixel of the file is saved.
        params.crop = image->GetImageRect();
        entries.push_back(std::make_shared<ImageRendering>(images.back(), params));
    }
    const std::filesystem::path out = std::filesystem::path(folder) / (jpeg ? "out-jpeg" : "out-tiff");
    SilentBatchUI ui;
    for (auto _ : state) {
        // Emptying the folder is kept out of the time. Each pass must start with no targets, or
        // the saver would meet the files of the pass before; remove_all accepts a folder that is
        // not there yet, as on the first pass.
        state.PauseTiming();
        std::filesystem::remove_all(out);
        std::filesystem::create_directories(out);
        state.ResumeTiming();
        BatchSaveChoice choice;
        choice.folder = out.string();
        // Starts at 0 for each pass and is read after the save, where only 1 counts as success, so
        // a save that leaves it alone is reported as failed.
        int result = 0;
        SheetBatchSaver saver(ui, choice, result);
        jpeg ? saver.SaveAsJPEG(entries) : saver.SaveAsTIFF(entries);
        if (result != 1) state.SkipWithError("the batch failed");
    }
}

void BM_SaveTwentyJpegsAsTiff(benchmark::State& state) { SaveTwenty(state, false); }
void BM_SaveTwentyJpegsAsJpeg(benchmark::State& state) { SaveTwenty(state, true); }
// Wall-clock time is used, so waiting on the disk and work on other threads count too.
BENCHMARK(BM_SaveTwentyJpegsAsTiff)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SaveTwentyJpegsAsJpeg)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
