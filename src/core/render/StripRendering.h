#pragma once
// The helpers of the strip renderer: how a height is cut into strips,
// progress with cancel, and pixel transforms spread over the worker pool.
#include "ColorTransform.h"
#include "StripWorkingBlocks.h"
#include "VrelSharpen.h"
#include "YlmRefPtr.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace NimbalCore {

class Image;
class ProgressCB;

struct StripPlan {
    uint32_t fullStrips = 0;
    uint32_t stripCount = 0;
    uint32_t stripRows = 0;
    uint32_t lastRows = 0;
};

// Strips of at most limit rows (even heights) over height rows, as equal as
// they can be.
StripPlan PlanStrips(uint32_t height, uint32_t limit);
// Nothing without a callback; a refused percent throws 1711.
void ReportRenderProgress(ProgressCB* progress, int percent);
// The sharpen library's progress callback: 1 to go on, 2041 to cancel.
short SharpenProgressBridge(int percent, void* progress);
// The image's TransformPixels over bands of rows of source and destination,
// the bands on every lane of the worker pool; the same pixels as one call over
// the whole. Layouts of different sizes go in one call.
void TransformPixelsInBands(Image& image, ColorTransform* transform, const VrelSharpenPlanes& source,
                            const VrelSharpenPlanes& destination, bool fromKind = true);

// The colour transform of one rendered strip, held back: the render left
// its 16-bit pixels in its working block (kept here) and the destination not
// yet written. Its bands are independent of one another and may run in any
// order on any threads; once all have run, the destination holds the pixels
// the render's own transform would have written. Made and destroyed on the
// rendering thread (the transform's reference count is not shared).
class DeferredStripTransform {
public:
    DeferredStripTransform(Image& image, YlmRefPtr<ColorTransform> transform,
                           std::unique_ptr<StripWorkingBlocks::Lease> source, const VrelSharpenPlanes& from,
                           const VrelSharpenPlanes& to);
    DeferredStripTransform(const DeferredStripTransform&) = delete;
    DeferredStripTransform& operator=(const DeferredStripTransform&) = delete;

    size_t Bands() const { return bands_; }
    void RunBand(size_t band) const;

private:
    Image& image_;
    YlmRefPtr<ColorTransform> transform_;
    std::unique_ptr<StripWorkingBlocks::Lease> source_;
    VrelSharpenPlanes from_, to_;
    int32_t bandRows_ = 0;
    size_t bands_ = 0;
};

// While one lives on a thread, a render made on that thread whose colour
// transform is its last step (a full render in one strip, unsharpened)
// hands the transform over instead of running it, so that its caller can
// run it beside the next render. Renders of any other kind, and on other
// threads, are as ever.
class StripTransformDeferral {
public:
    StripTransformDeferral();
    ~StripTransformDeferral();
    StripTransformDeferral(const StripTransformDeferral&) = delete;
    StripTransformDeferral& operator=(const StripTransformDeferral&) = delete;

    // The one for renders on this thread, or null.
    static StripTransformDeferral* Current();
    void Hold(std::unique_ptr<DeferredStripTransform> transform) { held_ = std::move(transform); }
    // The transform the last render handed over, or null when it ran its own.
    std::unique_ptr<DeferredStripTransform> Take() { return std::move(held_); }

private:
    StripTransformDeferral* outer_;
    std::unique_ptr<DeferredStripTransform> held_;
};

} // namespace NimbalCore
