/*
 * Turns one ICC profile, or a chain of them, into a single LittleCMS float transform and runs
 * pixel layouts through it. fromProfile and combine gather the stages, build works out the color
 * spaces at both ends and creates the LittleCMS handle, and evaluate decodes samples to float,
 * transforms them and encodes the result. Transforms of single profiles are shared through a short
 * process-wide list under a mutex, while combined ones are built anew on each call. A transform is
 * handed out only after build has succeeded, so evaluate can rely on its handle, spaces and
 * channel counts.
 */
#include "SpTransform.h"

#include "CmsLibrary.h"
#include "SampleCodec.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>

namespace orvexcms {

namespace {

// Signatures stay plain integers until they are known: a profile may carry
// any value there.
bool isConnectionSpace(uint32_t s) { return s == cmsSigLabData || s == cmsSigXYZData; }

// Profiles of these classes run one way only, from data space to connection space, whatever space
// the chain has reached.
bool isLinkLike(uint32_t c) { return c == cmsSigLinkClass || c == cmsSigAbstractClass; }

// floatFormat casts a signature to the LittleCMS enum only after this test, so an arbitrary number
// from a profile header is never used as one.
bool knownSpace(uint32_t s) {
    static const uint32_t spaces[] = {
        cmsSigXYZData,     cmsSigLabData,     cmsSigLuvData,     cmsSigYCbCrData,  cmsSigYxyData,     cmsSigRgbData,
        cmsSigGrayData,    cmsSigHsvData,     cmsSigHlsData,     cmsSigCmykData,   cmsSigCmyData,     cmsSigMCH1Data,
        cmsSigMCH2Data,    cmsSigMCH3Data,    cmsSigMCH4Data,    cmsSigMCH5Data,   cmsSigMCH6Data,    cmsSigMCH7Data,
        cmsSigMCH8Data,    cmsSigMCH9Data,    cmsSigMCHAData,    cmsSigMCHBData,   cmsSigMCHCData,    cmsSigMCHDData,
        cmsSigMCHEData,    cmsSigMCHFData,    cmsSig2colorData,  cmsSig3colorData, cmsSig4colorData,  cmsSig5colorData,
        cmsSig6colorData,  cmsSig7colorData,  cmsSig8colorData,  cmsSig9colorData, cmsSig10colorData, cmsSig11colorData,
        cmsSig12colorData, cmsSig13colorData, cmsSig14colorData, cmsSig15colorData};
    for (uint32_t k : spaces)
        if (k == s) return true;
    return false;
}

// Describes interleaved 32-bit float pixels of a space; Lab, for example, gives 3 channels of 4
// bytes. On false, format is left unset and build gives up.
bool floatFormat(uint32_t signature, cmsUInt32Number& format) {
    if (!knownSpace(signature)) return false;
    const auto space = cmsColorSpaceSignature(signature);
    const int pt = _cmsLCMScolorSpace(space);
    const cmsUInt32Number n = cmsChannelsOf(space);
    if (pt <= 0 || n == 0 || n > SP_MAX_CHANNELS) return false;
    format = FLOAT_SH(1) | COLORSPACE_SH(cmsUInt32Number(pt)) | CHANNELS_SH(n) | BYTES_SH(4);
    return true;
}

// Also serves as the validity test: 0 marks an unknown sample type, which checkLayout refuses, so
// evaluate never divides by a zero scale.
uint32_t fullScaleOf(int32_t sampleType) {
    switch (sampleType) {
    case SpSample8: return 255;
    case SpSample12in16: return 4095;
    case SpSample16: return 65535;
    default: return 0;
    }
}

// Addresses move by signed byte offsets that may step backwards; the sum is
// done on integers so that no intermediate pointer leaves the caller's range.
inline uint8_t* at(void* base, int64_t offset) {
    // NOLINTNEXTLINE(performance-no-int-to-ptr): on integers on purpose, as said above
    return reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(base) + uint64_t(offset));
}

// Both 16-bit types are read in native byte order, through memcpy because byte offsets may put a
// sample on an odd address.
inline uint32_t readSample(const uint8_t* p, int32_t type) {
    if (type == SpSample8) return *p;
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// Keeps just the low 8 or 16 bits of v, so the value must already lie within the sample type's
// full scale.
inline void writeSample(uint8_t* p, int32_t type, uint32_t v) {
    if (type == SpSample8) {
        *p = uint8_t(v);
        return;
    }
    const uint16_t w = uint16_t(v);
    std::memcpy(p, &w, 2);
}

// Zero columns or rows pass and make evaluate do nothing. The offsets are taken as given, so the
// caller must choose them to keep each sample inside its own buffers.
SpStatus checkLayout(const SpPixelLayout& l, int32_t channels) {
    if (!fullScaleOf(l.sampleType)) return SpStatBadSampleType;
    if (l.columns < 0 || l.rows < 0) return SpStatBadArgument;
    if (l.channels != channels) return SpStatLayoutMismatch;
    for (int32_t k = 0; k < channels; ++k)
        if (!l.base[k]) return SpStatBadArgument;
    return SpStatSuccess;
}

} // namespace

SpTransform::~SpTransform() {
    // float_ is still null when build failed, as with the trial prefixes in combine.
    if (float_) cmsDeleteTransform(float_);
}

namespace {

// The transforms of single profiles built last. Every export asks for the
// transform of its working space, a profile read anew each time, and a
// build reverses the profile's curves (tens of milliseconds); a transform
// never changes once built, so the handles of one profile, intent and
// kind share it. Profiles are the same when their bytes are.
class SharedTransforms {
public:
    static constexpr size_t kKept = 8;

    std::shared_ptr<SpTransform> find(const IccProfile& profile, cmsUInt32Number intent, int32_t kind) {
        std::lock_guard lock(mutex_);
        for (auto it = kept_.begin(); it != kept_.end(); ++it) {
            // Comparing addresses first spares the byte comparison when the caller passes the very
            // profile object that is kept.
            if (it->intent != intent || it->kind != kind ||
                (it->profile.get() != &profile && it->profile->bytes() != profile.bytes()))
                continue;
            // The entry is copied before the erase, which ends the iterator's life, and then goes
            // to the front so that the least recently used one stays last.
            Entry entry = *it;
            kept_.erase(it);
            kept_.push_front(entry);
            return entry.transform;
        }
        return nullptr;
    }
    void keep(std::shared_ptr<const IccProfile> profile, cmsUInt32Number intent, int32_t kind,
              std::shared_ptr<SpTransform> transform) {
        std::lock_guard lock(mutex_);
        // Dropping the last entry only gives up this list's share; a transform still held by a
        // caller lives on. Two threads that miss at the same time both build and both keep theirs,
        // and find then returns the one nearer the front.
        kept_.push_front({std::move(profile), intent, kind, std::move(transform)});
        if (kept_.size() > kKept) kept_.pop_back();
    }

private:
    struct Entry {
        // Held so that its bytes remain available for comparison with later profiles.
        std::shared_ptr<const IccProfile> profile;
        cmsUInt32Number intent;
        int32_t kind;
        std::shared_ptr<SpTransform> transform;
    };
    std::mutex mutex_;
    std::deque<Entry> kept_;
};

// Lives as long as the library's context, which is never closed: a
// transform kept here is never freed after it.
SharedTransforms& sharedTransforms() {
    static SharedTransforms* shared = new SharedTransforms;
    return *shared;
}

} // namespace

SpStatus SpTransform::fromProfile(std::shared_ptr<const IccProfile> profile, int32_t renderMode, int32_t kind,
                                  std::shared_ptr<SpTransform>& out) {
    out.reset();
    if (!profile) return SpStatBadProfile;
    if (kind != SpXformFromDevice && kind != SpXformToDevice) return SpStatBadArgument;
    cmsUInt32Number intent;
    // The intent is settled before the lookup, so mode 4 on a profile whose header says 1 shares
    // the transform of mode 1. The mask keeps header values in range: 5 becomes 1.
    if (renderMode >= 0 && renderMode <= 3)
        intent = cmsUInt32Number(renderMode);
    else if (renderMode == 4)
        intent = profile->header().renderingIntent & 3;
    else
        return SpStatBadRenderMode;
    if (std::shared_ptr<SpTransform> built = sharedTransforms().find(*profile, intent, kind)) {
        out = std::move(built);
        return SpStatSuccess;
    }
    std::shared_ptr<SpTransform> t(new (std::nothrow) SpTransform({{profile, intent, kind}}));
    if (!t) return SpStatNoMemory;
    if (SpStatus s = t->build(); s) return s;
    // Kept only after a successful build, so a failing profile is tried again on the next call.
    // The list's lock is not held while building.
    sharedTransforms().keep(std::move(profile), intent, kind, t);
    out = std::move(t);
    return SpStatSuccess;
}

// Flattens the parts into one list of stages and builds a new transform from the profiles, rather
// than running the finished transforms in turn. On success failedIndex is 0, so the status has to
// be read first.
SpStatus SpTransform::combine(const std::vector<std::shared_ptr<SpTransform>>& parts, std::shared_ptr<SpTransform>& out,
                              int32_t& failedIndex) {
    out.reset();
    failedIndex = 0;
    if (parts.empty()) return SpStatBadArgument;
    std::vector<Stage> stages;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (!parts[i]) {
            failedIndex = int32_t(i);
            return SpStatBadXform;
        }
        // A part that is itself a chain brings its profiles in their order.
        stages.insert(stages.end(), parts[i]->stages_.begin(), parts[i]->stages_.end());
    }
    std::shared_ptr<SpTransform> t(new (std::nothrow) SpTransform(stages));
    if (!t) return SpStatNoMemory;
    if (t->build() == SpStatSuccess) {
        out = std::move(t);
        return SpStatSuccess;
    }
    // Find the first part that the chain before it cannot take.
    size_t end = 0;
    // Builds ever longer prefixes, ending on part boundaries. With parts of 1, 2 and 1 stages the
    // prefixes hold 1, 3 and 4; if the one of 3 is the first to fail, failedIndex is 1. This
    // repeated work is done only after the whole chain has failed.
    for (size_t i = 0; i < parts.size(); ++i) {
        end += parts[i]->stages_.size();
        SpTransform prefix(std::vector<Stage>(stages.begin(), stages.begin() + long(end)));
        if (prefix.build() != SpStatSuccess) {
            failedIndex = int32_t(i);
            break;
        }
    }
    return SpStatCombineFailed;
}

SpStatus SpTransform::build() {
    cmsContext ctx = CmsLibrary::instance().context();
    std::vector<cmsHPROFILE> handles;
    std::vector<cmsUInt32Number> intents;
    auto closeAll = [&] {
        for (auto h : handles)
            if (h) cmsCloseProfile(h);
    };

    // A chain that starts at a profile's device side (kind 2) first needs the
    // connection space itself as its input.
    struct Spaces {
        uint32_t cls, data, pcs;
    };
    std::vector<Spaces> spaces;
    const SpHeader& first = stages_.front().profile->header();
    // Only the first stage's kind is looked at; the direction of later ones follows from the space
    // the chain has reached. The added profile does not go into stages_, so combining this
    // transform with others does not carry it along.
    if (stages_.front().kind == SpXformToDevice && !isLinkLike(first.deviceClass)) {
        const uint32_t pcs = first.connectionSpace;
        cmsHPROFILE h = pcs == cmsSigXYZData   ? cmsCreateXYZProfileTHR(ctx)
                        : pcs == cmsSigLabData ? cmsCreateLab4ProfileTHR(ctx, nullptr)
                                               : nullptr;
        // No handle has been stored yet, so there is nothing to close.
        if (!h) return SpStatXformFailed;
        handles.push_back(h);
        intents.push_back(stages_.front().intent);
        // Marked abstract with the same space on both sides, so the loop below passes straight
        // through it and the next profile is entered from its connection side.
        spaces.push_back({cmsSigAbstractClass, pcs, pcs});
    }
    for (const auto& s : stages_) {
        const SpHeader& h = s.profile->header();
        spaces.push_back({h.deviceClass, h.dataColorSpace, h.connectionSpace});
    }
    for (const auto& s : stages_) {
        cmsHPROFILE h = s.profile->openLcms(ctx);
        if (!h) {
            closeAll();
            return SpStatXformFailed;
        }
        handles.push_back(h);
        intents.push_back(s.intent);
    }

    // The spaces at both ends, following the same rule as the chain itself.
    uint32_t current = spaces[0].data;
    // Example: an RGB profile and then a CMYK one, both with Lab as connection space. current
    // starts as RGB, so the first is entered at RGB and left at Lab; Lab is a connection space, so
    // the second is entered there and left at CMYK. inSpace_ becomes RGB and outSpace_ CMYK.
    // Whether neighbours fit is not compared here; LittleCMS refuses a chain that does not join.
    for (size_t i = 0; i < spaces.size(); ++i) {
        const uint32_t cls = spaces[i].cls, data = spaces[i].data, pcs = spaces[i].pcs;
        uint32_t entry, exit;
        if (isLinkLike(cls) || !isConnectionSpace(current)) {
            entry = data;
            exit = pcs;
        } else {
            entry = pcs;
            exit = data;
        }
        if (i == 0) inSpace_ = entry;
        current = exit;
    }
    outSpace_ = current;

    cmsUInt32Number inFormat, outFormat;
    if (!floatFormat(inSpace_, inFormat) || !floatFormat(outSpace_, outFormat)) {
        closeAll();
        return SpStatXformFailed;
    }
    // One value per handle, the added input profile included. Black point compensation is not
    // asked for, and 1.0 means full adaptation, which matters only for the absolute colorimetric
    // intent.
    std::vector<cmsBool> bpc(handles.size(), FALSE);
    std::vector<cmsFloat64Number> adaptation(handles.size(), 1.0);
    float_ = cmsCreateExtendedTransform(ctx, cmsUInt32Number(handles.size()), handles.data(), bpc.data(),
                                        intents.data(), adaptation.data(), nullptr, 0, inFormat, outFormat,
                                        cmsFLAGS_NOCACHE | cmsFLAGS_NOOPTIMIZE);
    // LittleCMS needs the profiles only while it creates the transform, so they are closed whether
    // or not that worked.
    closeAll();
    if (!float_) return SpStatXformFailed;
    inChannels_ = int32_t(cmsChannelsOf(cmsColorSpaceSignature(inSpace_)));
    outChannels_ = int32_t(cmsChannelsOf(cmsColorSpaceSignature(outSpace_)));
    return SpStatSuccess;
}

SpStatus SpTransform::evaluate(const SpPixelLayout& src, const SpPixelLayout& dst) const {
    if (SpStatus s = checkLayout(src, inChannels_); s) return s;
    if (SpStatus s = checkLayout(dst, outChannels_); s) return s;
    if (src.columns != dst.columns || src.rows != dst.rows) return SpStatLayoutMismatch;

    const auto inKind = SampleCodec::kindOf(inSpace_);
    const auto outKind = SampleCodec::kindOf(outSpace_);
    const uint32_t inScale = fullScaleOf(src.sampleType);
    const uint32_t outScale = fullScaleOf(dst.sampleType);

    // Rows go through in runs of pixels: every sample of a run is read before
    // any is written, so source and destination may be the same pixels.
    constexpr int32_t kRun = 1024;
    // Interleaved scratch buffers local to the call, which lets several threads evaluate one
    // transform at once.
    std::vector<float> in(size_t(kRun) * inChannels_), out(size_t(kRun) * outChannels_);
    for (int32_t r = 0; r < src.rows; ++r) {
        for (int32_t c0 = 0; c0 < src.columns; c0 += kRun) {
            // The last run may be shorter: 2500 columns go through as 1024, 1024 and 452.
            const int32_t n = std::min(kRun, src.columns - c0);
            for (int32_t k = 0; k < inChannels_; ++k) {
                // Computed in 64 bits, since rows times offset can exceed 32. Row 2 at c0 1024
                // with rowOffset -3000 and columnOffset 3 starts at -6000 + 3072 = -2928 bytes
                // from the base.
                const int64_t start = int64_t(r) * src.rowOffset + int64_t(c0) * src.columnOffset;
                float* o = in.data() + k;
                for (int32_t i = 0; i < n; ++i, o += inChannels_) {
                    uint32_t v = readSample(at(src.base[k], start + int64_t(i) * src.columnOffset), src.sampleType);
                    // Matters for 12-bit samples in 16-bit words: a stored 5000 counts as 4095,
                    // which is 1.0.
                    if (v > inScale) v = inScale;
                    *o = SampleCodec::decode(inKind, k, double(v) / inScale);
                }
            }
            // The count is in pixels, not floats; the formats chosen in build tell LittleCMS how
            // many channels each has.
            cmsDoTransform(float_, in.data(), out.data(), cmsUInt32Number(n));
            for (int32_t k = 0; k < outChannels_; ++k) {
                const int64_t start = int64_t(r) * dst.rowOffset + int64_t(c0) * dst.columnOffset;
                const float* p = out.data() + k;
                for (int32_t i = 0; i < n; ++i, p += outChannels_)
                    writeSample(at(dst.base[k], start + int64_t(i) * dst.columnOffset), dst.sampleType,
                                SampleCodec::encode(outKind, k, *p, outScale));
            }
        }
    }
    return SpStatSuccess;
}

} // namespace orvexcms
