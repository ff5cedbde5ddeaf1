/*
 * Computes the histogram of a rendering and turns its bins into points for a graph. Update keeps a
 * copy of the rendering and computes either at once or on the worker, whose answer comes back
 * through Take. Each Update and Clear raises asked_, and an answer carrying an older number is
 * dropped, so a late result cannot replace a newer state.
 */
#include "OutputHistogramPresenter.h"

#include "YlmErrp.h"

#include <algorithm>
#include <utility>

OutputHistogramPresenter::OutputHistogramPresenter(std::function<void()> changed, std::unique_ptr<WindowWorker> worker)
    : changed_(std::move(changed)), worker_(std::move(worker)) {}

OutputHistogramPresenter::~OutputHistogramPresenter() = default;

// Exceptions end here and become made = false, so a failed rendering reaches neither the caller
// nor the worker.
OutputHistogramPresenter::Made OutputHistogramPresenter::Compute(NimbalCore::ImageRendering& rendering) {
    Made out;
    try {
        out.histogram = NimbalCore::YlmRefPtr<NimbalCore::Histogram>(new NimbalCore::Histogram);
        out.histogram->Compute(&rendering);
        out.made = true;
    } catch (...) {
        // The graph stays as it was painted; the histogram is the emptied one.
        out.made = false;
    }
    return out;
}

bool OutputHistogramPresenter::Update(const NimbalCore::ImageRendering* rendering,
                                      const NimbalCore::ImageProcessParam* params) {
    if (!rendering || !params) return false;
    // The bar's own copy: a counted reference to the image and the
    // parameters as given.
    NimbalCore::ImageRendering copy(*rendering);
    copy.SetProcessParam(*params);
    rendering_.emplace(copy);
    histogram_ = nullptr;
    ++computes_;
    const uint64_t ask = ++asked_;
    const bool grey = params->colorMode == NimbalCore::ImageProcessParam::ColorModeGrayscale;
    if (worker_) {
        // The task owns its copy of the rendering, so a later Update or Clear can replace
        // rendering_ while it runs.
        worker_->Ask(0, [this, ask, grey, copy]() mutable {
            const Made made = Compute(copy);
            return std::function<void()>([this, ask, grey, made] {
                // A failed histogram is stored without calling changed_, and only if its request
                // is still the latest.
                if (made.made)
                    Take(ask, made, grey);
                else if (ask == asked_)
                    histogram_ = made.histogram;
            });
        });
        return false;
    }
    const Made made = Compute(*rendering_);
    histogram_ = made.histogram;
    if (!made.made) return false;
    luminanceOnly_ = grey;
    return true;
}

void OutputHistogramPresenter::Take(uint64_t ask, const Made& made, bool grey) {
    if (ask != asked_) return;
    histogram_ = made.histogram;
    luminanceOnly_ = grey;
    if (changed_) changed_();
}

void OutputHistogramPresenter::Clear() {
    ++asked_;
    histogram_ = nullptr;
    rendering_.reset();
    luminanceOnly_ = false;
}

// The copies are needed because Update replaces rendering_ and still reads the parameters
// afterwards. With a worker Update returns false, and Take gives the notice instead.
void OutputHistogramPresenter::ColorEngineChanged(const std::string&) {
    if (!rendering_) return;
    const NimbalCore::ImageRendering again = *rendering_;
    const NimbalCore::ImageProcessParam params = again.GetProcessParam();
    if (Update(&again, &params) && changed_) changed_();
}

// The product is formed in 64 bits, as 15 times the pixel count passes 32 bits above about 286
// million pixels. One million pixels cap the scale at 15000.
uint32_t OutputHistogramPresenter::CurveScale(uint32_t scale, uint32_t totalPixels) {
    return uint32_t(std::min<uint64_t>(scale, uint64_t(totalPixels) * 15 / 1000));
}

std::vector<OutputHistogramPresenter::CurvePoint>
OutputHistogramPresenter::Curve(const uint32_t* counts, uint32_t scale, uint32_t totalPixels, const IntRect& graph) {
    std::vector<CurvePoint> points;
    const int width = graph.right - graph.left, height = graph.bottom - graph.top;
    if (!counts || width <= 0 || height <= 0) return points;
    const uint64_t n = CurveScale(scale, totalPixels);
    points.reserve(NimbalCore::Histogram::kBins);
    for (int h = 0; h < NimbalCore::Histogram::kBins; ++h) {
        const int x = graph.left + h * width / 255;
        // A zero scale draws full columns instead of dividing by zero. With height 100 and scale
        // 15000, a count of 3000 rises 20 rows.
        const int64_t m = n == 0 ? height : std::min<int64_t>(height, int64_t(uint64_t(height) * counts[h] / n));
        points.push_back({x, graph.bottom - int(m)});
    }
    return points;
}
