/*
 * Loads the sharpening and resampler filters from a module's resources and turns them into one
 * filter ready for use. Preparation scales the sharpening filter with the help of the resampler,
 * limits its kernel, then sets its level and gain table. The result is kept in the instance, which
 * owns it until the next preparation replaces it.
 */
#include "TalpFilters.h"

#include <cmath>

namespace {

// Accepts real and integer attributes alike. On false the value is left unset, and the callers use
// a default or skip their step.
bool readReal(PSFFilter filter, int32_t id, double& value) {
    PSFAttributeValue v{};
    if (PSFGetFilterAttribute(filter, id, &v) != PSFSuccess) return false;
    if (v.type == PSFAttrTypeDouble)
        value = v.value.real;
    else if (v.type == PSFAttrTypeInteger)
        value = v.value.integer;
    else
        return false;
    return true;
}

bool loadOne(void* module, int32_t id, VxBufferHandle& handle, uint32_t& size) {
    const VxResourceEntry* entry = VxFindResource(module, "FILTER", id);
    if (!entry) return false;
    size = VxSizeofResource(module, entry);
    handle = VxLoadResource(module, entry);
    return handle != 0;
}

} // namespace

bool TalpLoadFilterResources(void* module, int32_t sharpeningId, TalpFilterResources& r) {
    // Cleared first, so that a failure halfway frees only what was loaded.
    r = {};
    if (!loadOne(module, sharpeningId, r.sharpening, r.sharpeningSize) ||
        !loadOne(module, TalpResourceResampler, r.resampler, r.resamplerSize)) {
        TalpFreeFilterResources(r);
        return false;
    }
    return true;
}

void TalpFreeFilterResources(TalpFilterResources& r) {
    if (r.sharpening) VxFreeResource(r.sharpening);
    if (r.resampler) VxFreeResource(r.resampler);
    // Zeroed handles make a second call do nothing.
    r = {};
}

void TalpBuildGainTable(double level, uint8_t table[256]) {
    static const double divisors[5] = {64.0, 64.0, 64.0, 64.0, 64.0};
    const double clamped = std::min(std::max(level, 0.0), 3.0);
    // At most 3, so i + 1 stays within the five divisors.
    const int32_t i = int32_t(clamped);
    const double f = clamped - i;
    const double divisor = divisors[i] + (divisors[i + 1] - divisors[i]) * f;
    // With a divisor of 64, k = 0 gives 1, k = 32 gives 128, and from k = 64 on the entry stays at
    // 255.
    for (int32_t k = 0; k < 256; ++k) table[k] = uint8_t(std::floor(std::min(255.0, k * 254 / divisor + 1)));
}

// Each step of amount is a twentieth of level0: with level0 2.0, amount 10 gives 1.0 and 20 or
// more gives 2.0; negative amounts give 0.
double TalpLevel(int8_t amount, double level0) {
    const double level = amount * level0 * 0.05;
    return std::min(std::max(level, 0.0), level0);
}

PSFStatus TalpPrepareFilter(TalpSharpInstance& in, const void* sharpeningBytes, uint32_t sharpeningSize,
                            const void* resamplerBytes, uint32_t resamplerSize) {
    if (in.prepared) {
        PSFFreeFilter(in.prepared);
        // Reset at once, so that a failure below does not leave a freed filter in the instance.
        in.prepared = 0;
    }
    PSFFilter sharpening = 0, resampler = 0;
    PSFStatus s = PSFLoadFilterFromBuffer(in.caller, sharpeningBytes, sharpeningSize, &sharpening);
    if (s != PSFSuccess) return s;
    s = PSFLoadFilterFromBuffer(in.caller, resamplerBytes, resamplerSize, &resampler);
    if (s != PSFSuccess) {
        PSFFreeFilter(sharpening);
        return s;
    }

    double scale, attribute;
    // Versions 0 and 2 scale by resolution, others by radius. When the attribute cannot be read,
    // resolution 600 with ratio 1 gives 600 / 300 = 2.
    if (in.setupVersion == 0 || in.setupVersion == 2) {
        const double d = readReal(sharpening, PSFAttrResolution, attribute) ? in.amount * attribute : 300.0;
        scale = in.resolution * in.ratio / d;
    } else {
        const double d = readReal(sharpening, PSFAttrRadius, attribute) ? in.amount * attribute : 1.0;
        scale = in.ratio / d;
    }
    PSFFilter prepared = 0;
    s = PSFScaleSharpeningFilter(sharpening, scale, resampler, &prepared);
    // Both inputs are released before the status is checked, so success and failure need no
    // separate cleanup.
    PSFFreeFilter(sharpening);
    PSFFreeFilter(resampler);
    if (s != PSFSuccess) return s;

    double taps = 0;
    // -1 means no limit; a filter whose tap count cannot be read keeps its size.
    if (in.maxKernelSize != -1 && readReal(prepared, PSFAttrTaps, taps) && taps > in.maxKernelSize) {
        PSFFilter smaller = 0;
        s = PSFResetKernelSize(prepared, in.maxKernelSize, &smaller);
        PSFFreeFilter(prepared);
        if (s != PSFSuccess) return s;
        prepared = smaller;
    }

    PSFAttributeValue v{};
    s = PSFGetFilterAttribute(prepared, PSFAttrLevelList, &v);
    double level0 = v.type == PSFAttrTypeInteger ? v.value.integer : v.value.real;
    if (s == PSFSuccess) {
        uint8_t table[256];
        const double level = TalpLevel(in.amount, level0);
        TalpBuildGainTable(level, table);
        s = PSFSharpenSetupT(prepared, level, 1, table, in.threshold);
    }
    if (s != PSFSuccess) {
        PSFFreeFilter(prepared);
        return s;
    }
    // Stored only after every step succeeded; from here the instance owns the filter.
    in.prepared = prepared;
    return PSFSuccess;
}
