// ProImage: rendering through the driver, on two threads for large renders,
// thumbnails, the exposure table, and the rectangles under rotation.
#include "ProImage.h"

#include "ColorServices.h"
#include "NbErrorCodes.h"
#include "PixelArray.h"
#include "ProgressCB.h"
#include "RawFileSession.h"
#include "StImageClosableFlagRestorer.h"
#include "TerminationMessage.h"
#include "YlmErrp.h"

#include <climits>
#include <cmath>
#include <cstring>

namespace NimbalCore {

namespace {

// Turns the driver's row counts into a percentage and answers 1 once Progress returns false,
// otherwise 0. With no receiver or a total of zero or less it answers 0, which also keeps the
// division below valid.
int32_t DriverProgress(void* user, int32_t total, int32_t done) {
    auto* progress = static_cast<ProgressCB*>(user);
    if (!progress || total <= 0) return 0;
    // The product is taken in 64 bits: a done count of 30,000,000 times 100 is 3,000,000,000,
    // which does not fit in int32_t.
    const int percent = int(int64_t(done) * 100 / total);
    return progress->Progress(percent) ? 0 : 1;
}

// Ends in a throw for whatever status it is given, 0 included, so the caller tests for a nonzero
// status first.
void ThrowDriverStatus(int32_t status) {
    if (status == VrelErrNoMemory) YLM_THROW("ProImage::GetImageRectangleFromCameraSDK", NbErrAllocFailed);
    if (status == VrelErrCancelled) YLM_THROW("ProImage::GetImageRectangleFromCameraSDK", NbErrRenderCancelled);
    YLM_THROW("ProImage::GetImageRectangleFromCameraSDK", NbErrRenderFailed);
}

} // namespace

// The helper's message -----------------------------------------------------------

ProImage::GetImageRectMsg::GetImageRectMsg(RawFileSession* session, int32_t level, const DriverRect* rect,
                                           VrelSharpenPlanes* planes)
    : session_(session), level_(level), rect_(rect), planes_(planes) {}

// A message destroyed without having run still gives the session an answer, kNotRendered.
// GetImageRectangleFromCameraSDK recognises that value after WaitForResult and renders the lower
// half itself.
ProImage::GetImageRectMsg::~GetImageRectMsg() {
    if (!executed_ && session_) session_->Abandon(RawFileSession::kNotRendered);
}

int ProImage::GetImageRectMsg::Execute() {
    // Set before the render, so that the destructor does not report kNotRendered for a half that
    // was attempted, whatever status it ended with.
    executed_ = true;
    return session_->GetImageRectangle(level_, rect_, planes_);
}

// Rendering ------------------------------------------------------------------------

void ProImage::RenderImage(const ImageProcessParam& params, PixelArray& destination, bool useCrop, ProgressCB* progress,
                           int scale) {
    resolutionDivisor_ = scale;
    const std::map<int, NbRect> resolutions = GetAvailableResolutions();
    auto found = resolutions.find(scale);
    const NbRect r = found == resolutions.end() ? NbRect() : found->second;
    int level = scale;
    // The level comes from comparing the size found for this scale with the three known
    // rectangles. The full image is tested first, so a preview of the same size still renders at
    // level 0. A scale matching none of them is passed on as the level unchanged.
    if (r == imageRect_)
        level = 0;
    else if (r == previewRect_ && hasReducedLevel)
        level = 1;
    else if (r == thumbnailRect_)
        level = 2;
    const NbRect bounds = destination.GetBounds();
    // Both sides must exceed the minimum, and levels 1 and 2 never start a helper.
    const bool large =
        level != 1 && level != 2 && bounds.Width() > HelperMinimumSize() && bounds.Height() > HelperMinimumSize();
    if (GetProcessorCount() > 1 && large) StartRenderHelper(params);
    Image::RenderImageInternal(params, destination, useCrop, progress, level);
}

// Opens a second session on the same file, writes the parameters into its image and starts a
// thread for it. The two members are set only after the thread has started. When a step reports
// failure the function returns quietly and the render goes on with the calling thread alone.
void ProImage::StartRenderHelper(const ImageProcessParam& params) {
    EndRender();
    auto session = std::make_unique<RawFileSession>(plugIn, driverContext, path_);
    session->Open();
    if (session->GetStatus() != 0) return;
    // The parameters reach the session's image through our writes; the
    // image's own reference is given back on every way out.
    struct Exchange {
        // These are references, not copies: the swap puts the session's image into imageRef
        // itself, because SetParmsInImageForLinearRendering takes no image argument. The
        // destructor swaps both values back.
        int32_t& a;
        int32_t& b;
        Exchange(int32_t& x, int32_t& y) : a(x), b(y) { std::swap(a, b); }
        ~Exchange() { std::swap(a, b); }
    };
    try {
        Exchange exchange(imageRef, session->ImageReference());
        ImageProcessParam p = params;
        // A lighting preset from daylight to flash gets its index derived from the preset here;
        // other lighting values keep the index they came with.
        if (p.lighting >= ImageProcessParam::LightingDaylight && p.lighting <= ImageProcessParam::LightingFlash)
            p.lightingIndex = ImageProcessParam::TripleIndexOf(p.lighting);
        SetParmsInImageForLinearRendering(p);
    } catch (...) {
        // Unwinding has already run the Exchange destructor by this point, so imageRef is the
        // image's own again before the session is destroyed.
        return; // the session closes with its own references
    }
    YlmRefPtr<Thread> helper(new Thread("ProImage MP render helper"));
    if (helper->Start() != 0) return;
    renderSession = std::move(session);
    renderHelper = helper;
}

// Stops the helper first and drops the session second, because messages run by the helper hold a
// plain pointer to that session. With no helper or session it does nothing, so it can be called
// repeatedly.
void ProImage::EndRender() {
    if (renderHelper) {
        // A helper whose loop ended after a failed half takes no message:
        // nothing is posted to it and nothing waited for.
        auto* end = new TerminationMessage(renderHelper.Get());
        // A posted message is no longer ours to delete; one that was refused is still owned here.
        if (end->Post(renderHelper) == 0)
            renderHelper->WaitForExit(Thread::kInfinite);
        else
            delete end;
        renderHelper.Reset();
    }
    renderSession.reset();
}

// Always level 2, without crop or progress, and it starts no helper.
void ProImage::RenderThumbnail(const ImageProcessParam& params, PixelArray& destination) {
    Image::RenderImageInternal(params, destination, false, nullptr, 2);
}

void ProImage::GetImageRectangleFromCameraSDK(int level, const ImageProcessParam&, const FilterRect& source, float,
                                              VrelSharpenPlanes& layout, int, int, ProgressCB* progress) {
    if (progress) progress->Progress(0);
    DriverRect rect{source.top, source.left, source.bottom, source.right};
    int32_t status = 0;
    // Helper and session are used only as a pair, and only while the session reports no error;
    // otherwise a single driver call on this thread covers the whole rectangle.
    const bool useHelper = renderSession && renderHelper && renderSession->GetStatus() == 0;
    if (!useHelper) {
        status = plugIn->GetImageRectangle(imageRef, level, &rect, &layout, &DriverProgress, progress);
    } else {
        // A rectangle without rows stands for the whole level. The split needs real row numbers,
        // so it is filled in here; the branch without a helper hands it to the driver untouched.
        if (rect.endRow <= rect.firstRow) {
            NbRect whole;
            switch (level) {
            case 0: whole = imageRect_; break;
            case 1: whole = previewRect_; break;
            case 2: whole = thumbnailRect_; break;
            default: YLM_THROW("ProImage::GetImageRectangleFromCameraSDK", NbErrBadSubsampleLevel);
            }
            rect = DriverRect{0, 0, int32_t(whole.Height()), int32_t(whole.Width())};
        }
        const int32_t rows = rect.endRow - rect.firstRow;
        // The upper half takes the odd row. With 101 rows d is 51, leaving 50 for the helper; with
        // 1 row d is 1 and nothing is posted.
        const int32_t d = (rows + 1) / 2;
        // Each half's record states its own rows, so that neither call may
        // write past its part of the strip.
        DriverRect upper = rect, lower = rect;
        upper.endRow = rect.firstRow + d;
        lower.firstRow = rect.firstRow + d;
        VrelSharpenPlanes upperPlanes = layout, lowerPlanes = layout;
        upperPlanes.rows = d;
        lowerPlanes.rows = rows - d;
        // The stride counts bytes, since it is added to uint8_t pointers. With d = 51 and a stride
        // of 24,000 the lower planes start 1,224,000 bytes further on. Planes that are null stay
        // null.
        const int64_t advance = int64_t(d) * layout.rowStride;
        for (void*& plane : lowerPlanes.plane)
            if (plane) plane = static_cast<uint8_t*>(plane) + advance;
        if (lowerPlanes.plane4) lowerPlanes.plane4 = static_cast<uint8_t*>(lowerPlanes.plane4) + advance;
        bool posted = false;
        if (rows - d > 0) {
            // The message points at lower and lowerPlanes on this stack frame. They must outlive
            // the helper's work, which is why a posted half is waited for below even when the
            // upper half has failed.
            auto* message = new GetImageRectMsg(renderSession.get(), level, &lower, &lowerPlanes);
            posted = message->Post(renderHelper) == 0;
            if (!posted) delete message; // that wakes nobody: no one waits yet
        }
        // Progress is reported from this thread only; the helper's message carries no ProgressCB.
        status = plugIn->GetImageRectangle(imageRef, level, &upper, &upperPlanes, &DriverProgress, progress);
        int32_t helperStatus = 0;
        if (posted) helperStatus = renderSession->WaitForResult();
        // A half that could not be posted, or that its thread dropped, is
        // rendered here instead of waited for.
        if (rows - d > 0 && (!posted || helperStatus == RawFileSession::kNotRendered)) {
            // After a failed upper half the lower one is not worth rendering; the 0 lets the upper
            // half's status stand.
            helperStatus = status == 0 ? plugIn->GetImageRectangle(imageRef, level, &lower, &lowerPlanes,
                                                                   &DriverProgress, progress)
                                       : 0;
        }
        // The upper half's error takes precedence over the helper's.
        if (status == 0) status = helperStatus;
    }
    if (status != 0) ThrowDriverStatus(status);
    if (progress) progress->Progress(100);
}

// Reads the table for trial tone levels by writing them into the image, fetching the table and
// then putting the previous levels and enabled flag back.
bool ProImage::ComputeExposureTableFromLevels(float shadow, float midtone, float highlight, int entries,
                                              uint16_t* table) {
    // The caller counts entries; the driver takes the size of its buffer
    // in bytes.
    const int64_t bytes = int64_t(entries) * int64_t(sizeof(uint16_t));
    // The largest count accepted is 1,073,741,823 entries, or 2,147,483,646 bytes; one more would
    // exceed INT32_MAX.
    if (!CanAdjustTone() || !table || entries <= 0 || bytes > INT32_MAX) return false;
    float saved[3] = {0, 0, 0};
    int32_t savedEnabled = 0;
    // Both old values must be in hand before anything is written; if either read fails, the image
    // has not been changed.
    if (ReadFloats(VrelAttrToneLevels, saved, 3) != 0 || ReadInts(VrelAttrToneEnabled, &savedEnabled, 1) != 0)
        return false;
    bool ok = false;
    float levels[3] = {shadow, midtone, highlight};
    const int32_t on = 1;
    if (WriteFloats(VrelAttrToneLevels, VrelTypeFloatTriple, levels, 3) == 0 &&
        WriteInts(VrelAttrToneEnabled, VrelTypeFlag, &on, 1) == 0) {
        int32_t type = 0, size = 0;
        if (AttributeInfo(VrelAttrExposureTable, &type, &size) == 0) {
            int32_t n = int32_t(bytes);
            ok = plugIn->GetAttributeValue(imageRef, VrelAttrExposureTable, &n, table) == 0;
        }
    }
    // Runs whether or not the trial writes or the table read succeeded, since the levels may have
    // been written before a later step failed. The results of these writes do not affect the
    // return value.
    WriteFloats(VrelAttrToneLevels, VrelTypeFloatTriple, saved, 3);
    WriteInts(VrelAttrToneEnabled, VrelTypeFlag, &savedEnabled, 1);
    return ok;
}

// Geometry ---------------------------------------------------------------------------

NbRect ProImage::GetImageRect() {
    // The rectangle starts at 0,0, so exchanging right and bottom is enough for a quarter turn:
    // 0,0,5999,3999 becomes 0,0,3999,5999.
    NbRect r(0, 0, imageRect_.right, imageRect_.bottom);
    const int rotation = ImageProcessParam::WholeDegrees(processParams_.rotation);
    if (rotation == 90 || rotation == 270) std::swap(r.right, r.bottom);
    return r;
}

// Applies the same quarter turn exchange as GetImageRect, to the thumbnail's size.
NbRect ProImage::GetThumbnailRect() {
    NbRect r(0, 0, thumbnailRect_.right, thumbnailRect_.bottom);
    const int rotation = ImageProcessParam::WholeDegrees(processParams_.rotation);
    if (rotation == 90 || rotation == 270) std::swap(r.right, r.bottom);
    return r;
}

// Turns src clockwise by a. The angle b only tells how the frame that src lies in is oriented, and
// so whether the native width and height change places.
Image::ValidationCodes ProImage::MapRectBetweenRotations(const NbRect& src, float a, NbRect* dst, float b) {
    using P = ImageProcessParam;
    NbRect scratch;
    NbRect& out = dst ? *dst : scratch;
    // Cleared before any check, so a rejected rectangle leaves dst all zero. For the same reason
    // dst must not point at src.
    out = NbRect(0, 0, 0, 0);
    // An angle of 45.5 fails here as not whole, while 45 passes and is refused below as not a
    // quarter turn. NaN and infinity also stop here, before the conversion to whole degrees.
    if (!std::isfinite(a) || a != std::floor(a)) return P::RotationNotWhole;
    const int angle = P::WholeDegrees(a);
    if (angle != 0 && angle != 90 && angle != 180 && angle != 270) return P::RotationNotQuarter;
    const NbRect native = GetNativeImageRect();
    const int to = P::WholeDegrees(b);
    int64_t W = native.Width(), H = native.Height();
    if (to == 90 || to == 270) std::swap(W, H);
    // A crop with a negative edge or turned inside out is outside as well.
    if (src.left < 0 || src.top < 0 || src.right < src.left || src.bottom < src.top) return P::CropOutside;
    // Edges are inclusive, so in a frame 6000 wide the last valid right edge is 5999. The left and
    // top edges must also leave room for the smallest crop side.
    if (src.left > W - P::kSmallestCropSide || src.top > H - P::kSmallestCropSide || src.right >= W || src.bottom >= H)
        return P::CropOutside;
    int64_t w = src.Width(), h = src.Height(), left = src.left, top = src.top;
    switch (angle) {
    case 90:
        // In a 6000 by 4000 frame, 100,200,1099,699 is 1000 by 500. At 90 degrees left becomes
        // 4000 - 1 - 699 = 3300 and top 100; with the sides exchanged the result is
        // 3300,100,3799,1099.
        left = H - 1 - src.bottom, top = src.left;
        std::swap(w, h);
        break;
    case 180: left = W - src.left - w, top = H - 1 - src.bottom; break;
    case 270:
        left = src.top, top = W - src.left - w;
        std::swap(w, h);
        break;
    default: break;
    }
    out = NbRect(int32_t(left), int32_t(top), int32_t(left + w - 1), int32_t(top + h - 1));
    return P::Valid;
}

// Colour transform ----------------------------------------------------------------

YlmRefPtr<ColorTransform> ProImage::BuildColorTransform(const ImageProcessParam& p, int value, int mode) {
    ColorServices* services = ColorServices::Get();
    // Without a colour engine the driver's pixels are used as they are.
    if (!services) return YlmRefPtr<ColorTransform>();
    if (mode < 1 || mode > 3) YLM_THROW("ProImage::BuildColorTransform", NbErrInvalidValue);
    // Linear mode never reuses a transform: dropping it here makes the comparison below fail.
    if (p.colorMode == ImageProcessParam::ColorModeLinear) cachedTransform.Reset();
    const ImageProcessParam& c = cachedTransformParams;
    if (cachedTransform && p.lightingIndex == c.lightingIndex && p.colorMode == c.colorMode &&
        p.lookName == c.lookName && p.outputSpaceMode == c.outputSpaceMode &&
        p.workingSpaceName == c.workingSpaceName && value == cachedTransformValue && mode == cachedTransformMode)
        return cachedTransform;

    const std::string reference = services->GetStaticProfileName("ERIMM_PCS3.icm");
    const std::string output = services->GetStaticProfileName("ProPhotoRGB.icm");
    const std::string defaultLook = services->GetStaticProfileName("ZynProductLook.icm");
    std::string workingSpace = p.outputSpaceMode == ImageProcessParam::OutputSpaceDefault
                                   ? services->GetStaticProfileName("ORVEX_sRGB.icm")
                                   : p.GetWorkingSpaceName();
    // Parameters that name no space render into the engine's working space.
    if (workingSpace.empty()) workingSpace = services->GetWorkingSpaceName();

    // Mode 1 runs from the camera's data to the working space in one chain. Mode 2 stops at the
    // output profile, and mode 3 starts from that same profile and finishes the way.
    std::vector<ProfileChainEntry> chain;
    if (mode == 1 || mode == 2) {
        // A monochrome image's lighting (6) has no source profile: its
        // pixels enter the look as the driver delivers them.
        if (p.lightingIndex >= 0 &&
            p.lightingIndex <= ImageProcessParam::TripleIndexOf(ImageProcessParam::LightingFlash)) {
            chain.push_back({GetLightingProfileID(p.lightingIndex), 1, YlmRefPtr<ColorSpaceDesc>()});
            chain.push_back({reference, 2, YlmRefPtr<ColorSpaceDesc>()});
        }
        // The model's tone curve is a device link from RGB to RGB: it can
        // only act where the data is still RGB, before the look takes it
        // into the connection space. Mode 3 continues data that already
        // passed it in mode 2.
        if (!fixedCameraProfileName.empty()) chain.push_back({fixedCameraProfileName, 1, YlmRefPtr<ColorSpaceDesc>()});
        const std::string lookID = GetLookProfileID(p.lookName);
        // The look already held is used when its name matches. Otherwise it is looked up, and the
        // result may be null, which the device class test below allows for.
        YlmRefPtr<ColorSpaceDesc> look =
            rawCameraLook_ && rawCameraLook_->Name() == lookID ? rawCameraLook_ : services->FindProfileOrAlias(lookID);
        chain.push_back({lookID, 1, look});
        constexpr uint32_t kInputClass = 0x73636E72; // 'scnr'
        // The default look follows only a look that was found and is not of the input class, and
        // it is left out when it is itself the working space.
        if (look && look->GetDeviceClass() != kInputClass && defaultLook != workingSpace)
            chain.push_back({defaultLook, 1, YlmRefPtr<ColorSpaceDesc>()});
        if (mode == 2) chain.push_back({output, 2, YlmRefPtr<ColorSpaceDesc>()});
    } else {
        chain.push_back({output, 1, YlmRefPtr<ColorSpaceDesc>()});
    }
    if (mode == 1 || mode == 3) {
        if (p.colorMode != ImageProcessParam::ColorModeFileProfile)
            chain.push_back({workingSpace, 2, YlmRefPtr<ColorSpaceDesc>()});
    }
    // The key is stored after GetTransform has returned, so if that call throws, the old transform
    // is still paired with its old key. A null result is never taken as a cache hit.
    cachedTransform = services->GetTransform(chain, value);
    cachedTransformParams = p;
    cachedTransformValue = value;
    cachedTransformMode = mode;
    return cachedTransform;
}

} // namespace NimbalCore
