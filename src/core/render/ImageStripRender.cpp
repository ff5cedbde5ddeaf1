// The image's strip renderer, and the sharpen library and scale plug-in it
// and the exports depend on.
#include "Image.h"
#include "NbErrorCodes.h"
#include "PixelArray.h"
#include "ProgressAccumulator.h"
#include "StImageClosableFlagRestorer.h"
#include "StImageRenderingFlagRestorer.h"
#include "StripRendering.h"
#include "StripWorkingBlocks.h"
#include "VrelSharpenProcs.h"
#include "YlmErrp.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace NimbalCore {

namespace {

// Null until SetScalePlugInBinding is called; OpenScalePlugIn then throws NbErrScalerNotLoaded
// instead of calling through it.
int (*gScaleLoad)() = nullptr;
int (*gScaleUnload)() = nullptr;
// Set only after a load that returned 0, so that CloseScalePlugIn does not unload what was never
// loaded, nor unload twice.
bool gScaleLoaded = false;

constexpr int kStripPixelBytes = 6; // 16-bit RGB, interleaved
constexpr uint64_t kMaxStripBytes = 67108864;

// NbRect's bottom and right are the last row and column inside; FilterRect's lie one past them, so
// a right of 5999 becomes 6000.
FilterRect ToFilterRect(const NbRect& r) { return FilterRect{r.top, r.left, r.bottom + 1, r.right + 1}; }

// Divides after the edges have moved one past the end: native columns 0 to 5999 with divisor 2
// give a right of 3000. Top and left stay undivided, and a divisor of 0 or less leaves the full
// size.
FilterRect DividedImageRect(const NbRect& native, int32_t divisor) {
    FilterRect r = ToFilterRect(native);
    if (divisor > 0) {
        r.bottom /= divisor;
        r.right /= divisor;
    }
    return r;
}

// Describes one block as three interleaved planes, 2 bytes apart, without padding between rows:
// 100 columns make a row stride of 600. The block must hold columns * rows * 6 bytes; a null block
// yields null planes.
VrelSharpenPlanes StripPlanes(void* block, int32_t columns, int32_t rows) {
    VrelSharpenPlanes p{};
    p.channels = 3;
    p.bitsPerSample = 16;
    p.pixelStride = kStripPixelBytes;
    p.rowStride = columns * kStripPixelBytes;
    p.rows = rows;
    p.columns = columns;
    auto* base = static_cast<uint8_t*>(block);
    p.plane[0] = base;
    p.plane[1] = base ? base + 2 : nullptr;
    p.plane[2] = base ? base + 4 : nullptr;
    return p;
}

// Throws the library's status as the render's error; its cancel becomes the
// core's own, so that callers tell a cancel from a failure by one code.
void CheckSharpenStatus(int32_t status) {
    if (status == VrelSharpenErrCancelled) YLM_THROW("Image::RenderImageInternal", NbErrRenderCancelled);
    if (status != 0) YLM_THROW("Image::RenderImageInternal", status);
}

// Everything a render holds that must be given back on every way out. The
// working blocks are leased: pinned while the render runs, kept for the next
// render after it.
struct RenderResources {
    Image* image;
    SharpenFilter* filter = nullptr;
    std::unique_ptr<ProgressAccumulator> accumulator;
    std::unique_ptr<StripWorkingBlocks::Lease> source;
    std::optional<StripWorkingBlocks::Lease> work, output;

    explicit RenderResources(Image* i) : image(i) {}
    // The filter goes back first, then the blocks, and EndRender comes last, when this render
    // holds nothing more. The source lease is already null here if it was moved into a deferred
    // transform.
    ~RenderResources() {
        if (filter && VrelSharpenProcs::table.releaseFilter) VrelSharpenProcs::table.releaseFilter(&filter);
        accumulator.reset();
        source.reset();
        work.reset();
        output.reset();
        // Destructors are noexcept by default, so an exception leaving this one would end the
        // process.
        try {
            image->EndRender();
        } catch (...) {
            // The render's own outcome is what the caller hears.
        }
    }
};

// The thread the process's library was opened on, attached by the opening.
std::thread::id gOpener;

} // namespace

// One lock for opening, closing, attaching and detaching, so that none of these finds the table
// emptied between its check of an entry and the call through it.
std::mutex& Image::PlugInLoads() {
    static std::mutex loads;
    return loads;
}

// Gives a thread other than the opener its own handle. On the opening thread, without an open
// library, or when initialize refuses, own_ is not set here and Library() falls back to the
// process's handle.
Image::SharpenThreadUse::SharpenThreadUse() {
    const std::lock_guard<std::mutex> hold(PlugInLoads());
    if (!VrelSharpenProcs::library || !VrelSharpenProcs::table.initialize || std::this_thread::get_id() == gOpener)
        return;
    ::SharpenLibrary* own = nullptr;
    if (VrelSharpenProcs::table.initialize(0, &own) == 0) own_ = own;
}

::SharpenLibrary* Image::SharpenThreadUse::Library() const { return own_ ? own_ : VrelSharpenProcs::library; }

Image::SharpenThreadUse::~SharpenThreadUse() {
    if (!own_) return;
    const std::lock_guard<std::mutex> hold(PlugInLoads());
    // Once the process's library is closed the binding is gone with it: the
    // process is ending, and its processor with it.
    if (VrelSharpenProcs::table.terminate) VrelSharpenProcs::table.terminate(&own_);
}

int Image::OpenSharpenLibrary() {
    static const char* const op = "Image::OpenSharpenLibrary";
    const std::lock_guard<std::mutex> hold(PlugInLoads());
    gOpener = std::this_thread::get_id();
    int32_t status = 0;
    try {
        if (!VrelSharpenProcs::binder) YLM_THROW(op, NbErrSharpenLibraryFailed);
        status = VrelSharpenProcs::binder("VrelSharpenLib", &VrelSharpenProcs::table);
        // A binder may report success and still leave initialize empty; the next line would then
        // call through null.
        if (status == 0 && !VrelSharpenProcs::table.initialize) status = NbErrSharpenLibraryNotLoaded;
        if (status == 0) status = VrelSharpenProcs::table.initialize(0, &VrelSharpenProcs::library);
    } catch (const YlmErrp&) {
        throw;
    } catch (...) {
        // The binder and the library's start run outside code: anything they
        // throw is the library failing to open.
        YLM_THROW(op, NbErrSharpenLibraryFailed);
    }
    if (status != 0) YLM_THROW(op, status);
    return 0;
}

// Ends the library while its table is still bound, and unbinds only if that went well. Handle and
// table are cleared even after a failure, which is thrown last, as NbErrLibraryFailed in place of
// the step's own status.
void Image::CloseSharpenLibrary() {
    const std::lock_guard<std::mutex> hold(PlugInLoads());
    int32_t status = 0;
    if (VrelSharpenProcs::library && VrelSharpenProcs::table.terminate)
        status = VrelSharpenProcs::table.terminate(&VrelSharpenProcs::library);
    VrelSharpenProcs::library = nullptr;
    if (status == 0 && VrelSharpenProcs::unbinder) status = VrelSharpenProcs::unbinder(&VrelSharpenProcs::table);
    VrelSharpenProcs::table = VrelSharpenProcs{};
    if (status != 0) YLM_THROW("Image::CloseSharpenLibrary", NbErrLibraryFailed);
}

void Image::SetScalePlugInBinding(int (*load)(), int (*unload)()) {
    gScaleLoad = load;
    gScaleUnload = unload;
}

int Image::OpenScalePlugIn() {
    int result;
    try {
        result = gScaleLoad ? gScaleLoad() : int(NbErrScalerNotLoaded);
    } catch (...) {
        // The plug-in's loader is outside code: anything it throws is the
        // plug-in failing to load.
        YLM_THROW("Image::OpenScalePlugIn", NbErrScalerNotLoaded);
    }
    if (result != 0) YLM_THROW("Image::OpenScalePlugIn", result);
    gScaleLoaded = true;
    return 0;
}

int Image::CloseScalePlugIn() {
    if (!gScaleLoaded) return 0;
    // Cleared before the call, so an unload that fails is not repeated by the next close; its
    // status is returned, not thrown.
    gScaleLoaded = false;
    return gScaleUnload ? gScaleUnload() : 0;
}

// Fills the destination strip by strip from its first row down. Each strip is read as 16-bit RGB
// into a leased block, then either transformed straight into the destination, or transformed in
// place, sharpened into the output block and transformed again into the destination. renderKind
// picks the area: 0 the full image or crop, 1 the preview, 2 the thumbnail. Failure and cancel are
// thrown, and strips already written stay in the destination.
void Image::RenderImageInternal(const ImageProcessParam& params, PixelArray& destination, bool useCrop,
                                ProgressCB* progress, int renderKind) {
    const NbRect imageRect = GetImageRect();
    const int64_t halfHeight = imageRect.Height() / 2;
    const int rotation = ImageProcessParam::WholeDegrees(params.rotation);
    StImageRenderingFlagRestorer renderingFlag(this);
    StImageClosableFlagRestorer closableFlag(this);
    // Outlives the resources: the filter goes back before the thread's
    // attachment ends.
    std::optional<SharpenThreadUse> attached;
    RenderResources resources(this);

    // A file that vanished or cannot be reopened must not leave the caller
    // with whatever the destination held, reported as a finished render.
    if (const int opened = EnsureOpen()) YLM_THROW("Image::RenderImageInternal", opened);
    if (progress && !progress->Progress(0)) YLM_THROW("Image::RenderImageInternal", NbErrRenderCancelled);

    ImageProcessParam p = params;
    if (p.lighting >= ImageProcessParam::LightingDaylight && p.lighting <= ImageProcessParam::LightingFlash)
        p.lightingIndex = ImageProcessParam::TripleIndexOf(p.lighting);
    int destinationFormat =
        destination.GetPixelType() == PixelArray::BGR ? PixelArray::RGB : destination.GetPixelType();
    if (p.colorMode == ImageProcessParam::ColorModeLinear && !isColor_) {
        destination.SetPixelType(PixelArray::Gray);
        destinationFormat = PixelArray::Gray;
    }
    // Without an open library the render goes on unsharpened instead of failing. Strips under 16
    // rows switch this off again further down.
    bool sharpen = renderKind == 0 && p.sharpenAmount != 0 && p.sharpenRadius != 0 && VrelSharpenProcs::library &&
                   p.colorMode != ImageProcessParam::ColorModeLinear;
    if (sharpen) attached.emplace();

    FilterRect sourceArea{}, imageArea{};
    switch (renderKind) {
    case 0:
        imageArea = DividedImageRect(GetNativeImageRect(), resolutionDivisor_);
        sourceArea = useCrop ? ToFilterRect(p.crop) : imageArea;
        break;
    case 1: sourceArea = imageArea = ToFilterRect(previewRect_); break;
    case 2: sourceArea = imageArea = ToFilterRect(GetNativeThumbnailRect()); break;
    default: YLM_THROW("Image::RenderImageInternal", NbErrInvalidValue);
    }
    const NbRect bounds = destination.GetBounds();
    const int64_t W = bounds.Width(), H = bounds.Height();

    // The whole area must fit the destination (turned as the view turns
    // it), and the destination's memory must hold its bounds: checked once,
    // before anything is written.
    int64_t areaW = int64_t(sourceArea.right) - sourceArea.left, areaH = int64_t(sourceArea.bottom) - sourceArea.top;
    // At 90 and 270 source columns become destination rows: an area of 6000 by 4000 needs bounds
    // of at least 4000 by 6000.
    if (rotation == 90 || rotation == 270) std::swap(areaW, areaH);
    const int64_t bytesPerPixel = int64_t(destination.GetChannels()) * destination.GetBytesPerSample();
    // Bounds larger than the area pass; the memory size is compared only when GetSize is positive.
    // Positive W and H also keep the divisions below from dividing by zero.
    if (W <= 0 || H <= 0 || areaW <= 0 || areaH <= 0 || W < areaW || H < areaH || !destination.GetData() ||
        destination.GetRowBytes() < W * bytesPerPixel ||
        (destination.GetSize() > 0 &&
         uint64_t(destination.GetRowBytes()) * uint64_t(H) > uint64_t(destination.GetSize())))
        YLM_THROW("Image::RenderImageInternal", NbErrRenderFailed);

    uint32_t stripRows = uint32_t(H);
    uint32_t limit = 0;
    if (renderKind == 1) stripRows = std::min<uint32_t>(stripRows, 128);
    if (renderKind == 0) {
        // For W = 6000 a row takes 36000 bytes, so 1864 rows fit. A 4000-row image then gets a
        // limit of min(2000, 1864) = 1864 unsharpened, or 1864 / 3 = 621, made even as 620, when
        // sharpened.
        const uint64_t maxRows = kMaxStripBytes / uint64_t(W * kStripPixelBytes);
        const uint64_t base = sharpen ? std::min<uint64_t>(uint64_t(imageRect.Height()), maxRows) / 3
                                      : std::min<uint64_t>(uint64_t(std::max<int64_t>(halfHeight, 0)), maxRows);
        limit = uint32_t(base) & 65534u;
        // A one-row picture, or a row larger than the byte bound, gives zero here; stripRows would
        // then be zero too, and the division below would fail.
        if (limit == 0) limit = 2;
        stripRows_ = int32_t(limit);
        stripRows = std::min<uint32_t>(uint32_t(H), limit);
    }
    StripPlan plan;
    plan.fullStrips = uint32_t(H) / stripRows;
    plan.lastRows = uint32_t(H) % stripRows;
    plan.stripCount = plan.fullStrips + (plan.lastRows ? 1 : 0);
    plan.stripRows = stripRows;
    // Judged by the limit, before the strips are evened out: a 45-row picture gives 45 / 3 = 15,
    // made even as 14, and is rendered unsharpened.
    if (stripRows < 16) sharpen = false;
    // Evens the strips out: 4000 rows with a limit of 1864 become 1334, 1334 and 1332 rather than
    // 1864, 1864 and 272.
    if (renderKind == 0) plan = PlanStrips(uint32_t(H), limit);

    const int outputKind = destination.GetBytesPerSample() == 2 ? 5 : 1;
    YlmRefPtr<ColorTransform> transformA, transformB;
    if (sharpen) {
        transformA = BuildColorTransform(p, 5, 2);
        transformB = BuildColorTransform(p, outputKind, 3);
    } else {
        const int k = p.colorMode == ImageProcessParam::ColorModeLinear ? (sourceBitDepth_ == 12 ? 4 : 5) : outputKind;
        transformA = BuildColorTransform(p, k, 1);
    }
    // The steps of a strip are read and transform, or read, transform, sharpen and transform, so
    // three sharpened strips count 12.
    if (progress)
        resources.accumulator =
            std::make_unique<ProgressAccumulator>(progress, int32_t(plan.stripCount * (sharpen ? 4 : 2)));
    ProgressCB* acc = resources.accumulator.get();
    const VrelSharpenProcs& procs = VrelSharpenProcs::table;

    const int64_t n = plan.stripRows;
    uint32_t rows = plan.fullStrips > 0 ? plan.stripRows : plan.lastRows;
    FilterRect strip = sourceArea;
    for (uint32_t i = 0; i < plan.stripCount; ++i) {
        // The destination is filled downwards, so the turn decides from which source edge the
        // strips start and whether they are cut as rows or columns. At 270, with source columns 0
        // to 6000 and strips of 1500, the first takes columns 4500 to 6000.
        switch (rotation) {
        case 0:
            strip.top = int32_t(sourceArea.top + i * n);
            strip.bottom = int32_t(strip.top + rows);
            strip.left = sourceArea.left;
            strip.right = sourceArea.right;
            break;
        case 90:
            strip.left = int32_t(sourceArea.left + i * n);
            strip.right = int32_t(strip.left + rows);
            strip.top = sourceArea.top;
            strip.bottom = sourceArea.bottom;
            break;
        case 180:
            strip.bottom = int32_t(sourceArea.bottom - i * n);
            strip.top = int32_t(strip.bottom - rows);
            strip.left = sourceArea.left;
            strip.right = sourceArea.right;
            break;
        case 270:
            strip.right = int32_t(sourceArea.right - i * n);
            strip.left = int32_t(strip.right - rows);
            strip.top = sourceArea.top;
            strip.bottom = sourceArea.bottom;
            break;
        default: break;
        }
        // Filter and blocks are set up once, sized by the first strip. No later strip has more
        // rows, and each source rectangle is still checked against the source block below.
        if (i == 0) {
            if (sharpen) {
                CheckSharpenStatus(procs.createFilter(attached ? attached->Library() : VrelSharpenProcs::library,
                                                      &resources.filter, &imageArea, 2, uint32_t(p.sharpenAmount),
                                                      uint32_t(p.sharpenRadius), uint32_t(p.sharpenThreshold),
                                                      evenAlignedSharpening_ ? 1u : 0u));
                uint32_t sourceBytes = 0, workBytes = 0, outputBytes = 0;
                CheckSharpenStatus(procs.bufferSizes(resources.filter, &strip, &sourceBytes, &workBytes, &outputBytes));
                resources.source = std::make_unique<StripWorkingBlocks::Lease>(sourceBytes);
                resources.work.emplace(workBytes);
                resources.output.emplace(outputBytes);
            } else {
                resources.source =
                    std::make_unique<StripWorkingBlocks::Lease>(uint64_t(rows) * uint64_t(W) * kStripPixelBytes);
            }
        }
        FilterRect sourceRect = strip;
        VrelSharpenPlanes outputLayout{};
        // The library names the source rectangle it needs, which may differ from the strip; the
        // output block is laid out for the strip alone.
        if (sharpen) {
            CheckSharpenStatus(procs.stripRects(resources.filter, &strip, &sourceRect));
            outputLayout = StripPlanes(resources.output->GetData(), strip.right - strip.left, strip.bottom - strip.top);
        }
        const int32_t sourceColumns = sourceRect.right - sourceRect.left,
                      sourceRows = sourceRect.bottom - sourceRect.top;
        // The source block must hold what the image kind writes into it.
        if (sourceColumns <= 0 || sourceRows <= 0 ||
            uint64_t(sourceColumns) * uint64_t(sourceRows) * kStripPixelBytes > uint64_t(resources.source->GetSize()))
            YLM_THROW("Image::RenderImageInternal", NbErrRenderFailed);
        VrelSharpenPlanes sourceLayout = StripPlanes(resources.source->GetData(), sourceColumns, sourceRows);

        VrelSharpenPlanes destinationLayout;
        DescribePixelArray(destination, destinationLayout);
        destinationLayout.rows = int32_t(rows);
        // Uses the row stride before the layout is turned: strip 1 of 1334 rows with a stride of
        // 18000 starts 24012000 bytes in.
        const int64_t advance = int64_t(destinationLayout.rowStride) * int64_t(i) * n;
        for (void*& plane : destinationLayout.plane)
            if (plane) plane = static_cast<uint8_t*>(plane) + advance;
        RotatePixelLayout(destinationLayout, rotation);

        SetParmsInImageForLinearRendering(p);
        GetImageRectangleFromCameraSDK(renderKind, p, sourceRect, float(rotation), sourceLayout, destinationFormat,
                                       resolutionDivisor_, acc);
        if (!sharpen) {
            // Dropping back to 0 tells the accumulator that the read step is over.
            ReportRenderProgress(acc, 0);
            // A caller that runs the transform itself, beside its next
            // render, gets it with the working block that holds the pixels.
            StripTransformDeferral* deferral =
                renderKind == 0 && plan.stripCount == 1 ? StripTransformDeferral::Current() : nullptr;
            // The source lease can be moved away only because no second strip needs it. The
            // deferred transform points into the destination, whose memory must stay in place
            // until the bands have run; the 100 reported below comes before those pixels are
            // written.
            if (deferral)
                deferral->Hold(std::make_unique<DeferredStripTransform>(*this, transformA, std::move(resources.source),
                                                                        sourceLayout, destinationLayout));
            else
                TransformPixelsInBands(*this, transformA.Get(), sourceLayout, destinationLayout);
            ReportRenderProgress(acc, 100);
        } else {
            ReportRenderProgress(acc, 0);
            TransformPixelsInBands(*this, transformA.Get(), sourceLayout, sourceLayout);
            ReportRenderProgress(acc, 100);
            if (!procs.stripWithProgress) YLM_THROW("Image::RenderImageInternal", NbErrSharpenLibraryNotLoaded);
            // The bridge casts its context back to ProgressCB*, so acc must be passed as that very
            // type. With a null acc the bridge always answers to go on.
            CheckSharpenStatus(procs.stripWithProgress(resources.filter, resources.work->GetData(), &strip,
                                                       &outputLayout, &sourceLayout, &SharpenProgressBridge, acc));
            ReportRenderProgress(acc, 0);
            TransformPixelsInBands(*this, transformB.Get(), outputLayout, destinationLayout, false);
            ReportRenderProgress(acc, 100);
        }
        // With full strips of 1334 and a rest of 1332, rows changes after i = 1, so the last strip
        // of an upright 4000-row area covers rows 2668 to 4000.
        if (i + 1 == plan.fullStrips && plan.lastRows != 0) rows = plan.lastRows;
    }
}

} // namespace NimbalCore
