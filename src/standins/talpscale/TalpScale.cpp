// TalpScale: a filter plug-in that resamples pictures by a ratio with Kestra,
// from the resampler it carries as a FILTER resource. Every channel is
// resampled; what lies beyond the picture repeats its edge, and the
// picture's outer edges meet: x' + 1/2 = s (x + 1/2).
#include "TalpScaleInstance.h"
#include "TalpScaleParams.h"
#include "TalpPlugInFrame.h"
#include "TalpStatus.h"

#include "Kestra.h"
#include "ORVEXCMS.h"
#include "VxFilt.h"

#include <unistd.h>

#include <cstring>

// Gives an entry point its plain C name and default visibility, so a host can look it up by name
// even if the library is built with hidden symbols.
#define TALP_EXPORT extern "C" __attribute__((visibility("default")))

extern "C" {
// Read by the colour library's string calls.
extern __attribute__((visibility("default"))) const VxStringEntry VxStringTable[];
// A const at namespace scope has internal linkage in C++, also inside extern "C" braces. The
// extern declaration above is what makes the table visible outside; the entry with a null string
// closes it.
const VxStringEntry VxStringTable[] = {{2002, "TALPScale"}, {0, nullptr}};
extern __attribute__((visibility("default"))) const char VxProductVersion[];
const char VxProductVersion[] = "1.0.0.1";
}

namespace {

constexpr int32_t kResamplerId = 2004;
constexpr uint32_t kThreeColours = VXFILT_TAG('3', 'C', 'L', 'R');
constexpr uint32_t kGrey = VXFILT_TAG('G', 'R', 'A', 'Y');

using Locked = TalpLocked<TalpScaleInstance>;

// Doubles as the validity test for a colour tag: 0 means unsupported, which set-up refuses, so
// processing finds 3 or 1 here.
int32_t channelsOf(uint32_t tag) { return tag == kThreeColours ? 3 : tag == kGrey ? 1 : 0; }

// Turns Kestra's phase and percent into one figure for the host: phase 1 reports 0, phase 3
// reports 100, and other phases pass percent through. The host's answer goes back unchanged; with
// no host procedure the answer is 1, which means carry on.
int TalpScaleProgressProc(int phase, int percent, void* user) {
    auto* record = static_cast<TalpScaleProgress*>(user);
    const int32_t p = phase == 1 ? 0 : phase == 3 ? 100 : percent;
    return record->proc ? int(record->proc(p, record->user)) : 1;
}

// Zeroing the handle makes a second call harmless and lets the entry points that need a filter
// answer VxFiltErrNotSetUp.
void release(TalpScaleInstance& in) {
    if (in.prepared) PSFFreeFilter(in.prepared);
    in.prepared = 0;
}

// The built-in resampler, loaded and set up for the ratio.
PSFStatus prepare(void* module, TalpScaleInstance& in) {
    // The old filter goes first, so a failure further down leaves the instance not set up instead
    // of still holding a filter for the previous ratio.
    release(in);
    const VxResourceEntry* entry = VxFindResource(module, "FILTER", kResamplerId);
    if (!entry) return VxFiltErrNoResource;
    const uint32_t size = VxSizeofResource(module, entry);
    const VxBufferHandle bytes = VxLoadResource(module, entry);
    if (!bytes) return VxFiltErrNoResource;
    // The address is used only between lock and unlock. A failed lock counts as out of memory, and
    // the resource is freed on success and failure alike before the status is looked at.
    const void* data = lockBuffer(bytes);
    PSFFilter f = 0;
    PSFStatus s = data ? PSFLoadFilterFromBuffer(in.caller, data, size, &f) : PSFStatus(PSFErrNoMemory);
    if (data) unlockBuffer(bytes);
    VxFreeResource(bytes);
    if (s != PSFSuccess) return s;
    const double scale = double(in.numerator) / double(in.denominator);
    const double m[4] = {scale, 0.0, 0.0, scale};
    // Solving x' + 1/2 = s (x + 1/2) for x' gives s x + (s - 1) / 2. For 2/1 the offset is 0.5: on
    // a row of 4 samples the outer edges -0.5 and 3.5 land on -0.5 and 7.5, the edges of a row of
    // 8.
    const double offset[2] = {(scale - 1.0) / 2.0, (scale - 1.0) / 2.0};
    s = PSFAffineSetup(f, m, offset);
    if (s != PSFSuccess) {
        // The instance does not own the filter yet, so it must be freed here or it would leak.
        PSFFreeFilter(f);
        return s;
    }
    in.prepared = f;
    return PSFSuccess;
}

// A ratio of 1 maps every sample onto itself: Kestra's set-up keeps no axis
// to resample, so the destination rows are the source's.
VxFiltStatus copySamples(const PSFPicture& source, const PSFPicture& destination) {
    // At ratio 1 both rectangles share one coordinate system, so the destination must lie wholly
    // inside the source; there is no edge repetition on this path.
    const PSFRect& d = destination.rect;
    const PSFRect& s = source.rect;
    if (d.x0 < s.x0 || d.y0 < s.y0 || d.x1 > s.x1 || d.y1 > s.y1) return VxFiltErrInconsistent;
    for (int32_t i = 0; i < destination.planeCount; ++i) {
        const PSFPlane& from = source.planes[i];
        const PSFPlane& to = destination.planes[i];
        const int32_t bytes = to.sampleType == PSFSample8 ? 1 : 2;
        // Both planes must store samples of the same size and hold at least their picture's
        // rectangle, or the loops below would run past their memory. Planes are checked one by
        // one, so a bad later plane is refused after earlier ones have been copied.
        if (from.sampleType != to.sampleType || !from.data || !to.data || to.columns < d.x1 - d.x0 ||
            to.rows < d.y1 - d.y0 || from.columns < s.x1 - s.x0 || from.rows < s.y1 - s.y0)
            return VxFiltErrInconsistent;
        // Plane data starts at its own rectangle's corner, hence the separate origins: with d.x0 =
        // 10 and s.x0 = 8 the first sample copied is the third of the source row. The 64-bit
        // factors keep the offsets of large pictures from overflowing.
        for (int32_t y = d.y0; y < d.y1; ++y)
            for (int32_t x = d.x0; x < d.x1; ++x)
                std::memcpy(static_cast<uint8_t*>(to.data) + int64_t(y - d.y0) * to.rowStep +
                                int64_t(x - d.x0) * to.sampleStep,
                            static_cast<const uint8_t*>(from.data) + int64_t(y - s.y0) * from.rowStep +
                                int64_t(x - s.x0) * from.sampleStep,
                            size_t(bytes));
    }
    return VxFiltSuccess;
}

} // namespace

TALP_EXPORT VxFiltStatus VxFiltGetInfoPriv(VxFiltPlugIn plugIn, VxFiltInfo* info) {
    // The callback has nothing to add: the instance is cleared when made, and a prepared of 0
    // already means not set up.
    return TalpBeginLoad<TalpScaleInstance>(plugIn, info, [](TalpScaleInstance&, bool) {});
}

TALP_EXPORT VxFiltStatus VxFiltUnloadPlugin(VxFiltPlugIn plugIn) { return TalpEndLoad<TalpScaleInstance>(plugIn); }

// The block is checked in full before the instance is touched, so a refused block leaves an
// earlier set-up usable. Once prepare has started, a failure leaves none.
TALP_EXPORT VxFiltStatus VxFiltSetup(VxFiltPlugIn plugIn, const void* block) {
    Locked locked(plugIn);
    if (!locked.ok()) return VxFiltErrLock;
    if (!block) return VxFiltErrBadArgument;
    const auto* b = static_cast<const VxFiltSetupBlock*>(block);
    if (b->setupVersion != TALPSCALE_SETUP_VERSION || b->paramVersion != TALPSCALE_PARAM_VERSION || !b->params)
        return VxFiltErrBadArgument;
    const auto* p = static_cast<const TalpScaleParams*>(b->params);
    if (p->numerator <= 0 || p->denominator <= 0) return VxFiltErrBadArgument;
    if (channelsOf(p->colorTag) == 0) return VxFiltErrInconsistent;
    TalpScaleInstance* in = locked.instance();
    in->numerator = p->numerator;
    in->denominator = p->denominator;
    in->colorTag = p->colorTag;
    in->channel = p->channel;
    const PSFStatus s = prepare(locked.record()->plugInModule, *in);
    // prepare answers with codes of two families in one type. The missing resource is already a
    // plug-in status and must bypass the mapping meant for Kestra's codes.
    return s == VxFiltErrNoResource ? VxFiltStatus(VxFiltErrNoResource) : TalpMapStatus(s);
}

TALP_EXPORT VxFiltStatus VxFiltRectangles(VxFiltPlugIn plugIn, PSFRect* source, PSFRect* second, PSFRect* work,
                                          PSFRect* strip, uint16_t* flag, uint16_t mode, uint16_t option) {
    Locked locked(plugIn);
    if (!locked.ok()) return VxFiltErrLock;
    if (!locked.instance()->prepared) return VxFiltErrNotSetUp;
    const PSFStatus s = PSFRectangles(locked.instance()->prepared, source, second, work, strip, flag, mode, option);
    // On success the flag is replaced by whether a work picture is needed: 1 if the work rectangle
    // has both width and height, else 0.
    if (s == PSFSuccess && work && flag) *flag = work->x1 > work->x0 && work->y1 > work->y0 ? 1 : 0;
    return TalpMapStatus(s);
}

TALP_EXPORT VxFiltStatus VxFiltStripBegin(VxFiltPlugIn plugIn, const PSFRect* strip) {
    Locked locked(plugIn);
    if (!locked.ok()) return VxFiltErrLock;
    if (!locked.instance()->prepared) return VxFiltErrNotSetUp;
    return TalpMapStatus(PSFStripBegin(locked.instance()->prepared, strip));
}

TALP_EXPORT VxFiltStatus VxFiltStripEnd(VxFiltPlugIn plugIn) {
    Locked locked(plugIn);
    if (!locked.ok()) return VxFiltErrLock;
    if (!locked.instance()->prepared) return VxFiltErrNotSetUp;
    return TalpMapStatus(PSFStripEnd(locked.instance()->prepared));
}

// Frees only the filter; the instance stays, so the host may set up again. Closing twice, or
// before any set-up, succeeds.
TALP_EXPORT VxFiltStatus VxFiltClose(VxFiltPlugIn plugIn) {
    Locked locked(plugIn);
    if (!locked.ok()) return VxFiltErrLock;
    release(*locked.instance());
    return VxFiltSuccess;
}

TALP_EXPORT VxFiltStatus VxFiltProcess(VxFiltPlugIn plugIn, const PSFPicture* sourceIn, const PSFPicture*,
                                       PSFPicture* workIn, int32_t, VxFiltProgressProc progress, void* user,
                                       PSFPicture* destinationIn) {
    Locked locked(plugIn);
    if (!locked.ok()) return VxFiltErrLock;
    if (!sourceIn || !workIn || !destinationIn) return VxFiltErrBadArgument;
    TalpScaleInstance* in = locked.instance();
    if (!in->prepared) return VxFiltErrNotSetUp;
    const int32_t channels = channelsOf(in->colorTag);
    if (sourceIn->planeCount != channels || destinationIn->planeCount != channels) return VxFiltErrInconsistent;
    // The copies are shallow: the samples stay in the host's memory, so results land there
    // directly.
    PSFPicture source = *sourceIn, work = *workIn, destination = *destinationIn;
    // workIn must be given even if no work picture is needed; a planeCount of 0 says so, and
    // Kestra then gets null.
    PSFPicture* workPicture = work.planeCount > 0 ? &work : nullptr;
    int32_t edges[2 * PSF_MAX_PLANES];
    // The same pair is filled in for all PSF_MAX_PLANES planes, so no entry is left unset whatever
    // the plane count.
    for (int32_t i = 0; i < PSF_MAX_PLANES; ++i) edges[2 * i] = 1, edges[2 * i + 1] = 0;
    // A ratio such as 3/3 also comes here. The host can cancel only before the copy starts; its
    // answer at 100 is ignored because the work is done.
    if (in->numerator == in->denominator) {
        if (progress && progress(0, user) != 1) return VxFiltErrCancelled;
        const VxFiltStatus copied = copySamples(source, destination);
        if (copied == VxFiltSuccess && progress) progress(100, user);
        return copied;
    }
    PSFProgressProc procedure = nullptr;
    if (progress) {
        // The record sits in the instance, which stays locked until this call returns, so the
        // pointer handed to Kestra holds for the whole run.
        in->progress = TalpScaleProgress{progress, user};
        procedure = TalpScaleProgressProc;
    }
    const PSFStatus s = PSFScale(in->prepared, &source, workPicture, &destination, edges, procedure, &in->progress);
    // A host that stops the run at its very start gets its own answer back
    // from Kestra; a 0 there is a stop like any other.
    if (progress && s == PSFInProgress) return VxFiltErrCancelled;
    return TalpMapStatus(s);
}
