/*
 * Scales an image strip by strip through an external plug-in, turning the program's rectangles and
 * pixel layouts into the plug-in's structures. Setup describes the whole job; for each strip
 * GetSourceRect then asks which areas belong together, GetBufferSizes derives the buffer sizes
 * from that answer, and ProcessStrip does the scaling. StripBegin and StripEnd bracket the strip
 * work. The work and strip rectangles are kept in the object between these calls, so their order
 * matters. Errors come back as codes, and exceptions from the plug-in are caught at each call.
 */
#include "ImageScaler.h"

#include "NbErrorCodes.h"
#include "ScalePlugIn.h"
#include "TalpScaleParams.h"

#include <cstring>

namespace NimbalCore {

namespace {

constexpr uint32_t kThreeColours = VXFILT_TAG('3', 'C', 'L', 'R');
constexpr uint32_t kGrey = VXFILT_TAG('G', 'R', 'A', 'Y');

// The first address at or after p whose remainder modulo 4 is 2.
uint8_t* alignedTo2Mod4(void* p) {
    // Moves forward by 0 to 3 bytes: an address ending in remainder 0 gains 2, remainder 1 gains
    // 1, remainder 2 stays and remainder 3 gains 3. Adding 4 before the last modulo keeps the
    // subtraction from going wrong when the remainder is 3.
    const uintptr_t a = reinterpret_cast<uintptr_t>(p);
    return static_cast<uint8_t*>(p) + ((2 - a % 4) + 4) % 4;
}

int64_t area(const PSFRect& r) { return int64_t(r.x1 - r.x0) * int64_t(r.y1 - r.y0); }

} // namespace

// NbRect includes its right and bottom edges, PSFRect ends one past them: columns 0 to 99 become
// x0 = 0 and x1 = 100. PSFRectToNbRect undoes this, and turns an all-zero rectangle into one whose
// right edge is -1, which is empty.
PSFRect NbRectToPSFRect(const NbRect& r) { return PSFRect{r.left, r.top, r.right + 1, r.bottom + 1}; }

NbRect PSFRectToNbRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1) { return NbRect(x0, y0, x1 - 1, y1 - 1); }

// Failure to get a plug-in is not reported here: bound_ stays unset, and Setup and the strip calls
// then return their error codes.
ImageScaler::ImageScaler() {
    const ScalePlugIn* p = ScalePlugIn::Get();
    if (!p || !p->IsLoaded()) return;
    if (!p->LoadedOnThisThread()) {
        // An export on a thread of its own: the plug-in's processor serves
        // only threads attached to it, and a load of the plug-in attaches
        // the loading thread. The scaler holds a load of its own for its
        // life, whose instance keeps its job apart from other threads'.
        own_ = std::make_unique<ScalePlugIn>(p->Name());
        if (own_->Load() != 0) {
            own_.reset();
            return;
        }
        p = own_.get();
    }
    procs_ = p->Procs();
    plugIn_ = p->Handle();
    bound_ = true;
}

// Close runs before the members are destroyed, so a plug-in instance held in own_ is still loaded
// while its job is being ended.
ImageScaler::~ImageScaler() { Close(); }

// Checks the arguments before touching the plug-in, and records the images and sample format only
// once the plug-in has accepted them. ProcessStrip later holds each strip's layout against that
// format.
int32_t ImageScaler::Setup(bool sourceDriven, const NbRect& source, const NbRect& destination, int32_t bytesPerSample,
                           int32_t channels, int32_t numerator, int32_t denominator) {
    sourceDriven_ = sourceDriven ? 1 : 0;
    if (source.Width() <= 0 || source.Height() <= 0 || destination.Width() <= 0 || destination.Height() <= 0 ||
        numerator <= 0 || denominator <= 0)
        return NbErrScalerEmptyRect;
    if ((bytesPerSample != 1 && bytesPerSample != 2) || (channels != 1 && channels != 3)) return NbErrBadArgument;
    const TalpScaleParams params{numerator, denominator, channels == 3 ? kThreeColours : kGrey, channels == 3 ? 0 : -1};
    // The block points at params, and both live on the stack, so the pointers are good only for
    // the duration of the setup call.
    const VxFiltSetupBlock block{TALPSCALE_SETUP_VERSION, TALPSCALE_PARAM_VERSION, &params};
    if (!bound_ || !procs_.setup) return NbErrScalerNotSetUp;
    try {
        if (procs_.setup(plugIn_, &block) != VxFiltSuccess) return NbErrScalerNotSetUp;
    } catch (...) {
        // The plug-in is outside code: anything it throws is its failure.
        return NbErrScalerNotSetUp;
    }
    setUp_ = 1;
    sourceImage_ = NbRectToPSFRect(source);
    destinationImage_ = NbRectToPSFRect(destination);
    bytesPerSample_ = bytesPerSample;
    channels_ = channels;
    bytesPerPixel_ = channels * bytesPerSample;
    return 0;
}

// Sizes follow the rectangles stored by the latest GetSourceRect, so call that first for each
// strip. A destination strip of 100 by 10 pixels with three 16-bit samples needs 1000 * 6 + 20 =
// 6020 bytes. Both outputs are zeroed first, so a failed call leaves no old size behind.
int32_t ImageScaler::GetBufferSizes(size_t* workBytes, size_t* destinationBytes) {
    if (workBytes) *workBytes = 0;
    if (destinationBytes) *destinationBytes = 0;
    if (!workBytes || !destinationBytes) return NbErrBadArgument;
    if (!setUp_) return NbErrScalerNotSetUp;
    // The 20 bytes leave room for the alignment of the strip's buffers.
    *workBytes = size_t(area(work_) * bytesPerPixel_ + 20);
    *destinationBytes = size_t(area(destinationStrip_) * bytesPerPixel_ + 20);
    return 0;
}

// Works in one of two directions, fixed by Setup: source driven, it takes the source strip and
// fills in the destination strip; otherwise the reverse. All three pointers are required either
// way. The work area is not returned, but kept for GetBufferSizes and ProcessStrip.
int32_t ImageScaler::GetSourceRect(NbRect* sourceStrip, NbRect* destinationStrip, NbRect* second) {
    if (!sourceStrip || !destinationStrip || !second) return NbErrBadArgument;
    second_ = work_ = PSFRect{};
    // The rectangle to be found is cleared, so the plug-in does not see the previous strip's
    // answer as input.
    if (sourceDriven_) {
        sourceStrip_ = NbRectToPSFRect(*sourceStrip);
        destinationStrip_ = PSFRect{};
    } else {
        sourceStrip_ = PSFRect{};
        destinationStrip_ = NbRectToPSFRect(*destinationStrip);
    }
    if (!bound_ || !procs_.rectangles) return NbErrScalerRectanglesFailed;
    try {
        if (procs_.rectangles(plugIn_, &sourceStrip_, &second_, &work_, &destinationStrip_, &rectanglesFlag_,
                              rectanglesMode_, sourceDriven_) != VxFiltSuccess)
            return NbErrScalerRectanglesFailed;
    } catch (...) {
        // The plug-in is outside code: anything it throws is its failure.
        return NbErrScalerRectanglesFailed;
    }
    if (sourceDriven_)
        *destinationStrip =
            PSFRectToNbRect(destinationStrip_.x0, destinationStrip_.y0, destinationStrip_.x1, destinationStrip_.y1);
    else
        *sourceStrip = PSFRectToNbRect(sourceStrip_.x0, sourceStrip_.y0, sourceStrip_.x1, sourceStrip_.y1);
    *second = PSFRectToNbRect(second_.x0, second_.y0, second_.x1, second_.y1);
    return 0;
}

// Passes the whole source image from Setup, not a single strip. inStrip_ is set only on success,
// and tells Close that a StripEnd is still owed.
int32_t ImageScaler::StripBegin() {
    if (!bound_ || !procs_.stripBegin) return NbErrScalerStripBeginFailed;
    try {
        if (procs_.stripBegin(plugIn_, &sourceImage_) != VxFiltSuccess) return NbErrScalerStripBeginFailed;
    } catch (...) {
        // The plug-in is outside code: anything it throws is its failure.
        return NbErrScalerStripBeginFailed;
    }
    inStrip_ = 1;
    return 0;
}

int32_t ImageScaler::StripEnd() {
    if (!bound_ || !procs_.stripEnd) return NbErrScalerStripEndFailed;
    try {
        if (procs_.stripEnd(plugIn_) != VxFiltSuccess) return NbErrScalerStripEndFailed;
    } catch (...) {
        // The plug-in is outside code: anything it throws is its failure.
        return NbErrScalerStripEndFailed;
    }
    inStrip_ = 0;
    return 0;
}

// Describes interleaved pixels as separate planes that share strides and differ only in their
// start: for three 16-bit channels these lie at offsets 0, 2 and 4 from `first`.
void ImageScaler::DescribePlanes(PSFPicture& p, uint8_t* first, int32_t pixelStride, int32_t rowStride, int32_t columns,
                                 int32_t rows) const {
    p.planeCount = channels_;
    for (int32_t c = 0; c < channels_; ++c)
        p.planes[c] = PSFPlane{columns,
                               pixelStride,
                               rows,
                               rowStride,
                               bytesPerSample_ == 1 ? int32_t(PSFSample8) : int32_t(PSFSample16b),
                               first + c * bytesPerSample_};
}

// Needs the work area found by GetSourceRect and buffers at least as large as GetBufferSizes asked
// for. A refused argument returns early and leaves the job open, whereas a failure in the plug-in
// closes it. Both the callback and its user pointer must be non-null.
int32_t ImageScaler::ProcessStrip(void* work, const NbRect& sourceStrip, VrelSharpenPlanes* source,
                                  const NbRect& destinationStrip, VrelSharpenPlanes* destination,
                                  ExportScalerProgress progress, void* user) {
    if (!progress || !user) return NbErrScalerNoProgress;
    if (!work || !source || !destination) return NbErrScalerNoBuffers;
    for (VrelSharpenPlanes* set : {source, destination}) {
        if (set->channels != channels_) return NbErrScalerFormatMismatch;
        for (int32_t c = 0; c < (channels_ == 3 ? 3 : 1); ++c)
            if (!set->plane[c]) return NbErrScalerNoBuffers;
        if (set->bitsPerSample != bytesPerSample_ * 8) return NbErrScalerFormatMismatch;
    }

    sourcePicture_ = PSFPicture{};
    sourcePicture_.rect = NbRectToPSFRect(sourceStrip);
    sourcePicture_.width = sourceImage_.x1;
    sourcePicture_.height = sourceImage_.y1;
    // Only plane[0] is passed on and the other channels are derived from it, so the source must be
    // interleaved.
    DescribePlanes(sourcePicture_, static_cast<uint8_t*>(source->plane[0]), source->pixelStride, source->rowStride,
                   sourcePicture_.rect.x1 - sourcePicture_.rect.x0, sourcePicture_.rect.y1 - sourcePicture_.rect.y0);

    destinationPicture_ = PSFPicture{};
    destinationPicture_.rect = NbRectToPSFRect(destinationStrip);
    destinationPicture_.width = destinationImage_.x1;
    destinationPicture_.height = destinationImage_.y1;
    // The output does not start where the caller's buffer does, but up to 3 bytes later, which the
    // extra 20 bytes allow for. The planes are rewritten below so that the caller reads the pixels
    // from the shifted address. Passing the same layout again does not shift it further.
    uint8_t* const destinationFirst = alignedTo2Mod4(destination->plane[0]);
    DescribePlanes(destinationPicture_, destinationFirst, destination->pixelStride, destination->rowStride,
                   destination->columns, destination->rows);
    for (int32_t c = 0; c < 3; ++c)
        destination->plane[c] = c < channels_ ? destinationFirst + c * bytesPerSample_ : nullptr;

    workPicture_ = PSFPicture{};
    workPicture_.rect = work_;
    workPicture_.width = work_.x1;
    workPicture_.height = work_.y1;
    const int32_t workColumns = work_.x1 - work_.x0, workRows = work_.y1 - work_.y0;
    // The work buffer is packed, with no padding between rows, which matches the area-based size
    // from GetBufferSizes.
    DescribePlanes(workPicture_, alignedTo2Mod4(work), bytesPerPixel_, workColumns * bytesPerPixel_, workColumns,
                   workRows);

    // Starting from failure makes an unbound scaler or a plug-in without a process entry end in
    // the same error path as a failed call.
    VxFiltStatus s = VxFiltFailure;
    if (bound_ && procs_.process) {
        try {
            s = procs_.process(plugIn_, &sourcePicture_, nullptr, &workPicture_, 0, progress, user,
                               &destinationPicture_);
        } catch (...) {
            // The plug-in is outside code: anything it throws is its failure.
            s = VxFiltFailure;
        }
    }
    if (s == VxFiltSuccess) return 0;
    // A cancel ends the job just as an error does, so Setup has to succeed again before more
    // strips are processed.
    Close();
    if (s == VxFiltErrCancelled) return NbErrScalerCancelled;
    if (s == VxFiltErrReserved) return NbErrScalerReservedStatus;
    return NbErrScalerProcessFailed;
}

// Ends an open strip before closing the job. Clearing setUp_ makes a second call skip the
// plug-in's close, so the destructor may follow the Close made by a failed ProcessStrip.
int32_t ImageScaler::Close() {
    if (bound_) {
        if (inStrip_) StripEnd();
        if (setUp_ && procs_.close) {
            try {
                procs_.close(plugIn_);
            } catch (...) {
                // Closing must go on to unbind the plug-in, whatever its close did.
            }
        }
    }
    setUp_ = 0;
    return 0;
}

} // namespace NimbalCore
