// TalpSharp: a filter plug-in that sharpens one channel of a picture with
// Kestra, from filters it carries as FILTER resources.
#include "TalpColorSpaces.h"
#include "TalpFilters.h"
#include "TalpPlanes.h"
#include "TalpSharpInstance.h"
#include "TalpPlugInFrame.h"
#include "TalpStatus.h"

#include "ORVEXCMS.h"
#include "VxFilt.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>

#define TALP_EXPORT extern "C" __attribute__((visibility("default")))

extern "C" {
// Read by the colour library's string calls.
extern __attribute__((visibility("default"))) const VxStringEntry VxStringTable[];
// A const object has internal linkage in C++ by default; the extern declaration before it is what
// lets the module export it.
const VxStringEntry VxStringTable[] = {{2002, "TALPSharpen"}, {0, nullptr}};
extern __attribute__((visibility("default"))) const char VxProductVersion[];
const char VxProductVersion[] = "1.0.0.3";
}

namespace {

int32_t threadId() { return int32_t(syscall(SYS_gettid)); }

using Locked = TalpLocked<TalpSharpInstance>;

// Scales Kestra's percentage by numerator over denominator and adds the offset: 40 with 3 over 3
// and offset 0 stays 40. Phases 1 and 3 count as 0 and 100 whatever percent says. The host's
// answer goes back to Kestra, or 1 when it gave no procedure.
int TalpProgress(int phase, int percent, void* user) {
    auto* record = static_cast<TalpProgressRecord*>(user);
    const int32_t p = phase == 1 ? 0 : phase == 3 ? 100 : percent;
    const int32_t value = record->denominator ? p * record->numerator / record->denominator + record->offset : p;
    record->lastPercent = value;
    return record->proc ? int(record->proc(value, record->user)) : 1;
}

} // namespace

TALP_EXPORT VxFiltStatus VxFiltGetInfoPriv(VxFiltPlugIn plugIn, VxFiltInfo* info) {
    // TalpBeginLoad calls this on the locked record even when the join failed. Only the first load
    // stores the process id; in later ones it stays 0 from the clearing.
    return TalpBeginLoad<TalpSharpInstance>(plugIn, info, [](TalpSharpInstance& in, bool first) {
        in.maxKernelSize = -1;
        in.threadId = threadId();
        in.firstLoad = first ? 1 : 0;
        if (first) in.processId = int32_t(getpid());
    });
}

TALP_EXPORT VxFiltStatus VxFiltUnloadPlugin(VxFiltPlugIn plugIn) { return TalpEndLoad<TalpSharpInstance>(plugIn); }

// Copies the parameters into the instance record, then loads the chosen filter resource and the
// resampler and has TalpPrepareFilter build from them. The parameters are not needed after the
// call.
TALP_EXPORT VxFiltStatus VxFiltSetup(VxFiltPlugIn plugIn, const void* block) {
    Locked locked(plugIn);
    if (!locked.ok()) return VxFiltErrLock;
    if (!block) return VxFiltErrBadArgument;
    TalpSharpInstance* in = locked.instance();

    // The version sits at the start of both block layouts, so it is read before the layout is
    // known.
    uint32_t setupVersion;
    std::memcpy(&setupVersion, block, sizeof setupVersion);
    uint32_t paramVersion = 8;
    const VxFiltSharpenParams* p;
    // Versions 2 and 3 point to their parameters and state a parameter version. Any other block
    // holds them inline and keeps 8, so its threshold and filterChoice are not read.
    if (setupVersion == 2 || setupVersion == 3) {
        const auto* b = static_cast<const VxFiltSetupBlock*>(block);
        paramVersion = b->paramVersion;
        p = static_cast<const VxFiltSharpenParams*>(b->params);
    } else {
        p = &static_cast<const VxFiltSetupBlockInline*>(block)->params;
    }
    if (!p) return VxFiltErrBadArgument;
    in->setupVersion = setupVersion;
    // Keeps the low byte as a signed value: 20 stays 20, while 200 becomes -56.
    in->amount = int8_t(uint8_t(p->amount & 0xFF));
    in->maxKernelSize = p->maxKernelSize;
    in->colorTag = p->colorTag;
    in->channel = p->channel;
    // A radius of 15000 over 10000 gives 1.5; a zero denominator gives 0.0 instead of a division
    // by zero.
    in->ratio = p->radiusDenominator ? double(p->radiusNumerator) / double(p->radiusDenominator) : 0.0;
    // Takes the mean of both axes. Other versions leave the resolution already in the record,
    // which is 0 after loading.
    if (setupVersion == 0 || setupVersion == 2) in->resolution = (double(p->resolutionX) + p->resolutionY) * 0.5;
    // Reset here so that a block without a threshold does not inherit the one from an earlier
    // set-up.
    in->threshold = 0;

    int32_t resource = TalpResource5Tap;
    // Version 9 adds the threshold and stays with the 5-tap filter; version 10 also lets
    // filterChoice pick, 0 for 5 taps and 1 for 7.
    if (paramVersion > 8) {
        if (paramVersion == 10) {
            if (p->filterChoice == 0)
                resource = TalpResource5Tap;
            else if (p->filterChoice == 1)
                resource = TalpResource7Tap;
            else
                return VxFiltErrBadArgument;
        } else if (paramVersion != 9) {
            return VxFiltErrBadArgument;
        }
        in->threshold = p->threshold;
    }

    TalpFilterResources r;
    if (!TalpLoadFilterResources(locked.record()->plugInModule, resource, r)) {
        // Drops the filter of the previous set-up, so that later calls cannot go on with one that
        // does not match the new parameters.
        if (in->prepared) {
            PSFFreeFilter(in->prepared);
            in->prepared = 0;
        }
        return VxFiltErrNoResource;
    }
    const void* sharpening = lockBuffer(r.sharpening);
    const void* resampler = lockBuffer(r.resampler);
    // A resource that cannot be locked is reported as lack of memory, and each lock that did
    // succeed is undone below before the buffers are freed.
    PSFStatus s = sharpening && resampler
                      ? TalpPrepareFilter(*in, sharpening, r.sharpeningSize, resampler, r.resamplerSize)
                      : PSFStatus(PSFErrNoMemory);
    if (sharpening) unlockBuffer(r.sharpening);
    if (resampler) unlockBuffer(r.resampler);
    TalpFreeFilterResources(r);
    return TalpMapStatus(s);
}

TALP_EXPORT VxFiltStatus VxFiltRectangles(VxFiltPlugIn plugIn, PSFRect* source, PSFRect* second, PSFRect* work,
                                          PSFRect* strip, uint16_t* flag, uint16_t mode, uint16_t option) {
    Locked locked(plugIn);
    if (!locked.ok()) return VxFiltErrLock;
    const PSFStatus s = PSFRectangles(locked.instance()->prepared, source, second, work, strip, flag, mode, option);
    if (work && flag) *flag = work->x1 > work->x0 && work->y1 > work->y0 ? 1 : 0;
    // Moves the work rectangle to the origin, so the host sees only its size: 10,20,110,70 becomes
    // 0,0,100,50. The far corner must be reduced before the near one is zeroed.
    if (work) {
        work->x1 -= work->x0;
        work->y1 -= work->y0;
        work->x0 = 0;
        work->y0 = 0;
    }
    return TalpMapStatus(s);
}

TALP_EXPORT VxFiltStatus VxFiltStripBegin(VxFiltPlugIn plugIn, const PSFRect* strip) {
    Locked locked(plugIn);
    if (!locked.ok()) return VxFiltErrLock;
    return TalpMapStatus(PSFStripBegin(locked.instance()->prepared, strip));
}

TALP_EXPORT VxFiltStatus VxFiltStripEnd(VxFiltPlugIn plugIn) {
    Locked locked(plugIn);
    if (!locked.ok()) return VxFiltErrLock;
    return TalpMapStatus(PSFStripEnd(locked.instance()->prepared));
}

// Frees the prepared filter but keeps the instance record and its caller, so another VxFiltSetup
// can follow. The handle is cleared even if freeing fails, which keeps TalpEndLoad from freeing it
// a second time.
TALP_EXPORT VxFiltStatus VxFiltClose(VxFiltPlugIn plugIn) {
    Locked locked(plugIn);
    if (!locked.ok()) return VxFiltErrLock;
    TalpSharpInstance* in = locked.instance();
    PSFStatus s = PSFSuccess;
    if (in->prepared) s = PSFFreeFilter(in->prepared);
    in->prepared = 0;
    return TalpMapStatus(s);
}

TALP_EXPORT VxFiltStatus VxFiltProcess(VxFiltPlugIn plugIn, const PSFPicture* sourceIn, const PSFPicture* secondIn,
                                       PSFPicture* workIn, int32_t, VxFiltProgressProc progress, void* user,
                                       PSFPicture* destinationIn) {
    Locked locked(plugIn);
    if (!locked.ok()) return VxFiltErrLock;
    if (!sourceIn || !workIn || !destinationIn) return VxFiltErrBadArgument;
    TalpSharpInstance* in = locked.instance();
    // Narrowing to one channel edits these copies, so the host's own pictures keep all their plane
    // pointers.
    PSFPicture source = *sourceIn, work = *workIn, destination = *destinationIn;
    // The control picture keeps every channel even when only one is sharpened.
    const PSFPicture sourceWhole = *sourceIn;
    const PSFPicture* second = secondIn ? secondIn : &sourceWhole;

    if (!(TalpCheckColorSpace(in->colorTag) & 1)) return VxFiltErrInconsistent;
    const int32_t channel = TalpChannelToSharpen(in->colorTag, in->channel);
    const int32_t channels = TalpChannelCount(in->colorTag);
    // A negative channel skips both the copy and the narrowing, and the pictures go to Kestra with
    // all their planes.
    if (channel >= 0) {
        // The copy needs the tap count to place the destination within the source near the edges,
        // and the attribute may come back as an integer or a real.
        PSFAttributeValue taps{};
        const PSFStatus s = PSFGetFilterAttribute(in->prepared, PSFAttrTaps, &taps);
        if (s != PSFSuccess) return TalpMapStatus(s);
        const VxFiltStatus copied =
            TalpCopyUnsharpenedPlanes(source, destination, channel, channels,
                                      taps.type == PSFAttrTypeInteger ? taps.value.integer : int32_t(taps.value.real));
        if (copied != VxFiltSuccess) return copied;
        TalpSelectPlane(source, channel);
        TalpSelectPlane(work, channel);
        TalpSelectPlane(destination, channel);
    }
    PSFProgressProc procedure = nullptr;
    if (progress) {
        // Equal numerator and denominator pass percentages through unscaled. The record lives in
        // the instance, which stays locked until PSFSharpen has returned.
        in->progress = TalpProgressRecord{progress, user, channels, channels, 0, 0};
        procedure = TalpProgress;
    }
    const PSFStatus s = PSFSharpen(in->prepared, &source, second, &work, &destination, procedure, &in->progress);
    // A host that stops the run at its very start gets its own answer back
    // from Kestra; a 0 there is a stop like any other, not "in progress".
    if (progress && s == PSFInProgress) return VxFiltErrCancelled;
    return TalpMapStatus(s);
}
