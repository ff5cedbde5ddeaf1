#pragma once
// The Output Histogram bar's data: the histogram of what the focused
// rendering will write, computed again when the colour engine's working
// space changes. The bar keeps its own counted reference to the image and
// its own copy of the parameters (the documents' rendering may be gone when
// the engine's notice comes), both let go by Clear. The curves' geometry:
// bins above 1.5 % of the pixels reach the top.
//
// A histogram renders the image, which reads its file: the program's bar
// has a worker compute it (the file may sit on a source that stopped
// answering, and the window's thread never waits on one), and the bar
// shows it when it comes, unless the bar was given another rendering or
// cleared meanwhile.
#include "ColorEngineCB.h"
#include "Histogram.h"
#include "ImageRendering.h"
#include "IntRect.h"
#include "WindowWorker.h"
#include "YlmRefPtr.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class OutputHistogramPresenter : public NimbalCore::ColorEngineCB {
public:
    // changed: a histogram came in its own time (from the worker, or after
    // a change of the working space), and the graph is to be painted
    // again. worker: where the histograms are computed; without one, at
    // once on the calling thread.
    explicit OutputHistogramPresenter(std::function<void()> changed = {},
                                      std::unique_ptr<WindowWorker> worker = nullptr);
    ~OutputHistogramPresenter() override;

    // Nothing for a null rendering or parameters. The histogram shown goes
    // at once. Without a worker: true when the new one was made (false: the
    // graph is not repainted). With one: false, and changed tells when the
    // new one came; one that could not be made tells nothing.
    bool Update(const NimbalCore::ImageRendering* rendering, const NimbalCore::ImageProcessParam* params);
    void Clear();
    void ColorEngineChanged(const std::string& workingSpace) override;

    const NimbalCore::Histogram* GetHistogram() const { return histogram_.Get(); }
    bool HasRendering() const { return rendering_.has_value(); }
    // A grey look: the R, G and B curves are not offered.
    bool IsLuminanceOnly() const { return luminanceOnly_; }
    int GetComputeCount() const { return computes_; }

    // The scale a curve is drawn at: at most 1.5 % of the pixels.
    static uint32_t CurveScale(uint32_t scale, uint32_t totalPixels);
    // One bin's column in the graph: x, and the top of the bar or line (y
    // grows downwards; bottom is the graph's last row).
    struct CurvePoint {
        int x = 0, top = 0;
    };
    static std::vector<CurvePoint> Curve(const uint32_t* counts, uint32_t scale, uint32_t totalPixels,
                                         const IntRect& graph);

private:
    // The histogram of the rendering, and whether it could be made (one
    // that could not is empty).
    struct Made {
        NimbalCore::YlmRefPtr<NimbalCore::Histogram> histogram;
        bool made = false;
    };
    static Made Compute(NimbalCore::ImageRendering& rendering);
    // The worker's histogram for the ask of that number.
    void Take(uint64_t ask, const Made& made, bool grey);

    std::function<void()> changed_;
    NimbalCore::YlmRefPtr<NimbalCore::Histogram> histogram_;
    std::optional<NimbalCore::ImageRendering> rendering_;
    bool luminanceOnly_ = false;
    int computes_ = 0;
    // Counts the updates and clears: a histogram asked before the last
    // comes to nothing.
    uint64_t asked_ = 0;
    // Last: it stops, and its answers with it, before the rest goes.
    std::unique_ptr<WindowWorker> worker_;
};
