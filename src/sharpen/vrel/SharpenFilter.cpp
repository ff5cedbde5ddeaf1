/*
 * Drives a sharpening plug-in through its table of procedures, strip by strip, on 16-bit
 * three-channel pictures. The calls go in order: Setup, GetBufferSizes, then for each strip
 * SetStripRects followed by Strip or StripWithProgress. Each step leaves its rectangles in members
 * that the next one uses, and setUp and stripHeight refuse a step whose forerunner has not
 * succeeded. The plug-in's own strip is opened while sizing and stays open until endStrip.
 */
#include "SharpenFilter.h"

#include "SharpenLibrary.h"

#include <algorithm>
#include <mutex>
#include <unordered_set>

namespace {

// Three interleaved samples of two bytes each.
constexpr int32_t kPixelBytes = 6;
constexpr int32_t kMaxKernelSize = 15;

std::mutex gLiveLock;
// Holds addresses only, so IsAlive can test a pointer without dereferencing it. Each use of the
// set must hold gLiveLock.
std::unordered_set<const SharpenFilter*>& liveFilters() {
    static std::unordered_set<const SharpenFilter*> live;
    return live;
}

PSFPlane plane(int32_t columns, int32_t rows, int32_t rowStep, void* data) {
    return PSFPlane{columns, kPixelBytes, rows, rowStep, PSFSample16b, data};
}

} // namespace

SharpenFilter::SharpenFilter(SharpenLibrary* owner)
    : library(owner), plugIn(owner->plugIn), reserved(owner->reserved), procs(owner->procs) {
    std::lock_guard<std::mutex> hold(gLiveLock);
    liveFilters().insert(this);
}

SharpenFilter::~SharpenFilter() {
    // Ends the strip before taking the lock, so the plug-in is not called while gLiveLock is held.
    endStrip();
    std::lock_guard<std::mutex> hold(gLiveLock);
    liveFilters().erase(this);
}

bool SharpenFilter::IsAlive(const SharpenFilter* filter) {
    std::lock_guard<std::mutex> hold(gLiveLock);
    return liveFilters().count(filter) != 0;
}

// May be called at any time: without an open strip it does nothing, and the mark is cleared
// whatever the plug-in answers.
void SharpenFilter::endStrip() {
    if (inStrip && procs.stripEnd) procs.stripEnd(plugIn);
    inStrip = 0;
}

// Closes the strip while the library is still there, then hands the library back only if
// FilterReleased answers true; otherwise the result is null. The filter itself is not deleted
// here.
SharpenLibrary* SharpenFilter::Release() {
    endStrip();
    return library->FilterReleased() ? library : nullptr;
}

VrelSharpenStatus SharpenFilter::Setup(const FilterRect* imageRect, uint32_t mode, uint32_t amount, uint32_t radius,
                                       uint32_t threshold, uint32_t flagsIn) {
    // Cleared first, so a refused set-up also withdraws an earlier one and GetBufferSizes fails
    // until a new one succeeds.
    setUp = 0;
    if (!imageRect) return VrelSharpenErrNullArgument;
    // Two bits are defined: bit 0 asks for a source rectangle on even coordinates, bit 1 is only
    // stored here.
    if (flagsIn > 3) return VrelSharpenErrFlags;
    flags = flagsIn;
    align = uint16_t(flags & 1);
    flagBit1 = uint16_t((flags >> 1) & 1);
    if (mode != 2) return VrelSharpenErrMode;
    // The image must start at 0,0 because run uses its far corner as the picture's width and
    // height.
    if (imageRect->top != 0 || imageRect->left != 0 || imageRect->bottom <= 0 || imageRect->right <= 0)
        return VrelSharpenErrBadRect;
    image = SwapRect(*imageRect);
    if (amount < 1 || amount > 20) return VrelSharpenErrAmount;
    if (radius < 1 || radius > 100) return VrelSharpenErrRadius;
    if (threshold > 255) return VrelSharpenErrThreshold;
    if (!procs.setup) return VrelSharpenErrSetup;

    VxFiltSharpenParams params{};
    params.amount = int32_t(amount);
    params.maxKernelSize = kMaxKernelSize;
    params.colorTag = VXFILT_TAG('L', 'a', 'b', ' ');
    params.channel = 0;
    // The radius comes in tenths: 15 becomes 1.5 and then 15000 over 10000. The accepted range of
    // 1 to 100 thus means 0.1 to 10.
    params.radiusNumerator = uint32_t(radius * 0.1 * 10000);
    params.radiusDenominator = 10000;
    params.resolutionX = 300;
    params.resolutionY = 300;
    params.threshold = int32_t(threshold);
    params.filterChoice = 1;
    // The block points to the local params, so it is valid only during the call. Parameter version
    // 10 is what makes VxFiltSetup read both the threshold and filterChoice, here 1 for the 7-tap
    // filter.
    const VxFiltSetupBlock block{3, 10, &params};
    if (procs.setup(plugIn, &block) != VxFiltSuccess) return VrelSharpenErrSetup;
    setUp = 1;
    return VrelSharpenOK;
}

// Accepts a rectangle only if it is not empty and lies wholly within the image; touching the edges
// is allowed.
bool SharpenFilter::inside(const PSFRect& r) const {
    return r.x0 >= image.x0 && r.y0 >= image.y0 && r.x1 <= image.x1 && r.y1 <= image.y1 && r.x0 < r.x1 && r.y0 < r.y1;
}

// Widens the source outwards to even coordinates, so 3,4,10,11 becomes 2,4,10,12. Returns 1 if any
// side moved, which GetBufferSizes adds to its margin, else 0. Without the align flag
// alignedSource simply equals source.
int32_t SharpenFilter::alignSource() {
    alignedSource = source;
    if (!align) return 0;
    int32_t widening = 0;
    auto lower = [&](int32_t& v) {
        if (v & 1) --v, widening = 1;
    };
    auto raise = [&](int32_t& v) {
        if (v & 1) ++v, widening = 1;
    };
    lower(alignedSource.x0);
    lower(alignedSource.y0);
    raise(alignedSource.x1);
    raise(alignedSource.y1);
    return widening;
}

VrelSharpenStatus SharpenFilter::GetBufferSizes(const FilterRect* stripRect, uint32_t* input, uint32_t* workBytes,
                                                uint32_t* output) {
    if (!stripRect || !input || !workBytes || !output) return VrelSharpenErrNullArgument;
    *input = *workBytes = *output = 0;
    // Stays 0 unless every step below succeeds, which is how SetStripRects and run know that no
    // sizes were given.
    stripHeight = 0;
    if (!setUp) return VrelSharpenErrNotSetUp;
    PSFRect r = SwapRect(*stripRect);
    if (!inside(r)) return VrelSharpenErrBadRect;

    // The first strip is opened only to measure. It is closed and a fresh one opened after the
    // rectangles are known, so the real strips do not start from the state of the measurement.
    endStrip();
    if (!procs.stripBegin || procs.stripBegin(plugIn, &image) != VxFiltSuccess) return VrelSharpenErrStripBegin;
    inStrip = 1;
    if (procs.rectangles(plugIn, &source, &second, &work, &r, &rectanglesFlag, 1, 0) != VxFiltSuccess)
        return VrelSharpenErrSizeRects;
    endStrip();
    if (procs.stripBegin(plugIn, &image) != VxFiltSuccess) return VrelSharpenErrStripBegin;
    inStrip = 1;

    // Works out how far the source reaches beyond the second rectangle on each side. The largest
    // reach is then allowed on all four sides: a 94 by 52 source with margins 2, 0, 2, 2 and no
    // widening needs (94 + 4) * 6 * (52 + 4) = 32928 bytes.
    margins[0] = second.x0 - source.x0;
    margins[1] = second.y0 - source.y0;
    margins[2] = source.x1 - second.x1;
    margins[3] = source.y1 - second.y1;
    const int64_t m = int64_t(*std::max_element(margins, margins + 4)) + alignSource();
    // Whole pictures of a few hundred megapixels need 2^31 bytes and more,
    // which callers' 32-bit sizes cannot carry; such a strip is refused
    // rather than sized short.
    const int64_t in =
        (int64_t(source.x1) - source.x0 + 2 * m) * kPixelBytes * (int64_t(source.y1) - source.y0 + 2 * m);
    const int64_t wk = (int64_t(work.x1) - work.x0 + 2 * m) * kPixelBytes * (int64_t(work.y1) - work.y0 + 2 * m);
    const int64_t out = (int64_t(r.x1) - r.x0) * kPixelBytes * (int64_t(r.y1) - r.y0);
    for (int64_t v : {in, wk, out})
        if (v < 0 || v > int64_t(INT32_MAX)) return VrelSharpenErrBadRect;
    *input = uint32_t(in);
    *workBytes = uint32_t(wk);
    *output = uint32_t(out);
    stripHeight = r.y1 - r.y0;
    return VrelSharpenOK;
}

VrelSharpenStatus SharpenFilter::SetStripRects(const FilterRect* stripRect, FilterRect* sourceOut) {
    if (!stripRect || !sourceOut) return VrelSharpenErrNullArgument;
    if (stripHeight == 0) return VrelSharpenErrNoSizes;
    const PSFRect r = SwapRect(*stripRect);
    if (!inside(r)) return VrelSharpenErrStripOutside;
    // run compares its rectangle with this member, so each strip needs its own SetStripRects call
    // first.
    strip = r;
    if (procs.rectangles(plugIn, &source, &second, &work, &strip, &rectanglesFlag, 1, 0) != VxFiltSuccess)
        return VrelSharpenErrStripRects;
    // The caller receives the aligned rectangle because its source planes must be laid out to that
    // width; run derives the row step from it.
    alignSource();
    *sourceOut = UnswapRect(alignedSource);
    return VrelSharpenOK;
}

// The return value covers only the checks made here. What the plug-in said comes back in answered,
// which is not written when a check fails.
VrelSharpenStatus SharpenFilter::run(void* workBuffer, const FilterRect* stripRect,
                                     const VrelSharpenPlanes* destination, const VrelSharpenPlanes* sourcePlanes,
                                     VxFiltProgressProc progress, void* user, VxFiltStatus& answered) {
    if (!workBuffer || !stripRect || !destination || !sourcePlanes) return VrelSharpenErrNullArgument;
    const PSFRect r = SwapRect(*stripRect);
    if (stripHeight == 0 || r.x0 != strip.x0 || r.y0 != strip.y0 || r.x1 != strip.x1 || r.y1 != strip.y1)
        return VrelSharpenErrOtherStrip;
    for (const VrelSharpenPlanes* p : {sourcePlanes, destination})
        for (void* data : p->plane)
            if (!data) return VrelSharpenErrNullPlane;
    if (sourcePlanes->channels != 3 || destination->channels != 3) return VrelSharpenErrChannels;
    if (sourcePlanes->bitsPerSample != 16 || destination->bitsPerSample != 16) return VrelSharpenErrBits;
    if (sourcePlanes->pixelStride != kPixelBytes) return VrelSharpenErrStride;

    const int32_t sourceColumns = source.x1 - source.x0, sourceRows = source.y1 - source.y0;
    // Rows are as wide as the aligned rectangle, and the offset skips to the true source. For
    // source 3,4,10,12 aligned to 2,4,10,12 a row takes 8 * 6 = 48 bytes and the offset is 6.
    const int32_t rowStep = (alignedSource.x1 - alignedSource.x0) * kPixelBytes;
    const int64_t offset =
        align ? int64_t(source.y0 - alignedSource.y0) * rowStep + int64_t(source.x0 - alignedSource.x0) * kPixelBytes
              : 0;
    sourcePicture = PSFPicture{};
    sourcePicture.rect = strip;
    sourcePicture.width = image.x1;
    sourcePicture.height = image.y1;
    sourcePicture.planeCount = 3;
    for (int32_t i = 0; i < 3; ++i)
        sourcePicture.planes[i] =
            plane(sourceColumns, sourceRows, rowStep, static_cast<uint8_t*>(sourcePlanes->plane[i]) + offset);

    const int32_t stripColumns = strip.x1 - strip.x0, stripRows = strip.y1 - strip.y0;
    destinationPicture = PSFPicture{};
    destinationPicture.rect = strip;
    destinationPicture.width = image.x1;
    destinationPicture.height = image.y1;
    destinationPicture.planeCount = 3;
    // Destination rows are packed to the strip's width without padding, so 100 columns step 600
    // bytes.
    for (int32_t i = 0; i < 3; ++i)
        destinationPicture.planes[i] =
            plane(stripColumns, stripRows, stripColumns * kPixelBytes, destination->plane[i]);

    const int32_t workColumns = work.x1 - work.x0, workRows = work.y1 - work.y0;
    workPicture = PSFPicture{};
    workPicture.rect = work;
    workPicture.width = workColumns;
    workPicture.height = workRows;
    workPicture.planeCount = 3;
    // The three work planes share one buffer and start 0, 2 and 4 bytes into it, the one-sample
    // spacing that TalpSelectPlane recognises as interleaved.
    for (int32_t i = 0; i < 3; ++i)
        workPicture.planes[i] =
            plane(workColumns, workRows, workColumns * kPixelBytes, static_cast<uint8_t*>(workBuffer) + 2 * i);

    // No second picture is given; VxFiltProcess then uses the whole source in its place.
    answered = procs.process(plugIn, &sourcePicture, nullptr, &workPicture, 0, progress, user, &destinationPicture);
    return VrelSharpenOK;
}

VrelSharpenStatus SharpenFilter::Strip(void* workBuffer, const FilterRect* stripRect,
                                       const VrelSharpenPlanes* destination, const VrelSharpenPlanes* sourcePlanes) {
    // Starts as a failure, so only an answer from the plug-in can turn it into success.
    VxFiltStatus answered = VxFiltFailure;
    const VrelSharpenStatus s = run(workBuffer, stripRect, destination, sourcePlanes, nullptr, nullptr, answered);
    if (s != VrelSharpenOK) return s;
    return answered == VxFiltSuccess ? VrelSharpenOK : VrelSharpenErrProcess;
}

VrelSharpenStatus SharpenFilter::StripWithProgress(void* workBuffer, const FilterRect* stripRect,
                                                   const VrelSharpenPlanes* destination,
                                                   const VrelSharpenPlanes* sourcePlanes,
                                                   VrelSharpenProgressProc progress, void* user) {
    VxFiltStatus answered = VxFiltFailure;
    const VrelSharpenStatus s = run(workBuffer, stripRect, destination, sourcePlanes, progress, user, answered);
    if (s != VrelSharpenOK) return s;
    // Unlike Strip, this tells a stop by the progress procedure apart from a failed run.
    switch (answered) {
    case VxFiltSuccess: return VrelSharpenOK;
    case VxFiltErrCancelled: return VrelSharpenErrCancelled;
    case VxFiltErrReserved: return VrelSharpenErrReserved;
    default: return VrelSharpenErrProcess;
    }
}
