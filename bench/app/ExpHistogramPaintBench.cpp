// The Exposure and Tone dialog's histogram repainted: the level control of a
// rendering (histogram bars, tone curve, scale and handles) drawn through
// the program's device over a memory bitmap of the window's size, at scale
// 1 and at a 144-dpi screen's 1.5. Needs a display (xvfb-run).
#include "ControlDrawContext.h"
#include "ExpLevelsControlBase.h"
#include "ImagePool.h"
#include "ImageRendering.h"
#include "PixelArray.h"
#include "WxControlDrawDevice.h"

#include "FakeImage.h"

#include <benchmark/benchmark.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/app.h>
#include <wx/init.h>

#include <cstring>

namespace {

// A thumbnail with a ramp of values, so that every column has a bar.
class RampImage : public coretest::FakeImage {
public:
    RampImage() : FakeImage("/bench/ramp.zyr", 4000, 3000) {
        thumbnailRect_ = NimbalCore::NbRect(0, 0, 159, 119);
        levelsOption_ = 4000;
        levelsLimits_[0] = 0.0f;
        levelsLimits_[1] = 1.0f;
        levelsLimits_[2] = 2.5f;
        levelsMinimumGap_ = 0.3f;
        exposureTable.resize(4096);
        for (size_t i = 0; i < exposureTable.size(); ++i) exposureTable[i] = uint16_t(i);
    }
    void RenderThumbnail(const NimbalCore::ImageProcessParam&, NimbalCore::PixelArray& destination) override {
        const NimbalCore::NbRect b = destination.GetBounds();
        for (int32_t y = 0; y <= b.bottom; ++y)
            for (int32_t x = 0; x <= b.right; ++x)
                for (int32_t c = 0; c < destination.GetChannels(); ++c) {
                    const uint16_t v = uint16_t((x * 409 + y * 37) & 0xffff);
                    std::memcpy(destination.GetPixelAddress(x, y) + 2 * c, &v, 2);
                }
    }
};

// The toolkit with its display, once for the program.
bool StartToolkit() {
    static const bool started = [] {
        wxApp::SetInstance(new wxApp);
        int argc = 1;
        char name[] = "adjust_bench";
        char* argv[] = {name, nullptr};
        return wxEntryStart(argc, argv) && wxTheApp->CallOnInit();
    }();
    return started;
}

void BM_ExpHistogramPaint(benchmark::State& state) {
    if (!StartToolkit()) {
        state.SkipWithError("no display");
        return;
    }
    const double scale = double(state.range(0)) / 96.0;
    {
        NimbalCore::ImageProcessParam params;
        params.levels[0] = 0.5f;
        params.levels[1] = 1.0f;
        params.levels[2] = 2.0f;
        NimbalCore::ImageRendering rendering(NimbalCore::ImageRef(new RampImage), params);
        NimbalCore::ExpLevelsControlBase control;
        control.SetControlRect(NimbalCore::NbRect(0, 0, 280, 160));
        control.SetImageRendering(&rendering, true);
        wxBitmap bitmap(int(280 * scale + 0.5), int(160 * scale + 0.5));
        wxMemoryDC dc(bitmap);
        WxControlDrawDevice device(dc);
        NimbalCore::ControlDrawContext context(&device, scale, scale);
        for (auto _ : state) {
            control.Paint(context);
            benchmark::ClobberMemory();
        }
        dc.SelectObject(wxNullBitmap);
    }
    NimbalCore::ImagePool::DeleteInstance();
}

BENCHMARK(BM_ExpHistogramPaint)->Arg(96)->Arg(144)->Unit(benchmark::kMicrosecond);

} // namespace
