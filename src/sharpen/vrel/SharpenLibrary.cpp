/*
 * Loads the sharpening plug-in for a library handle, makes filters on it and unloads it once no
 * filter needs it. CreateFilter counts a filter in only after its set-up succeeds, and
 * FilterReleased counts it out. UnloadPlugIn refuses while that count is above zero. The lock is
 * recursive because FilterReleased calls UnloadPlugIn while holding it.
 */
#include "SharpenLibrary.h"

#include "FiltHost.h"
#include "SharpenFilter.h"

#include <cstring>
#include <new>

VrelSharpenStatus SharpenLibrary::LoadPlugIn(int32_t reservedValue) {
    std::lock_guard<std::recursive_mutex> hold(lock);
    reserved = reservedValue;
    if (plugIn) return VrelSharpenOK;
    char name[256] = {};
    std::strncpy(name, "TalpSharp", sizeof name - 1);
    VxFiltPlugIn h = 0;
    const VxFiltStatus s = FiltHostLoadPlugIn(name, &h, &procs, &info);
    if (s != VxFiltSuccess) {
        // A plug-in bound but not described is unloaded at once: it would
        // otherwise stay in the process half started.
        if (h) FiltHostUnloadPlugIn(h);
        plugIn = 0;
        procs = {};
        return VrelSharpenErrPlugInLoad;
    }
    plugIn = h;
    return VrelSharpenOK;
}

VrelSharpenStatus SharpenLibrary::UnloadPlugIn() {
    std::lock_guard<std::recursive_mutex> hold(lock);
    if (!plugIn) return VrelSharpenErrNoPlugIn;
    if (openFilters > 0) return VrelSharpenErrOpenFilters;
    // close is one of the plug-in's own entry points, so it has to run before the plug-in is
    // unloaded.
    VxFiltStatus s = procs.close ? procs.close(plugIn) : VxFiltStatus(VxFiltFailure);
    if (s == VxFiltSuccess) s = FiltHostUnloadPlugIn(plugIn);
    procs = {};
    plugIn = 0;
    return s == VxFiltSuccess ? VrelSharpenOK : VrelSharpenErrTerminate;
}

VrelSharpenStatus SharpenLibrary::CreateFilter(SharpenFilter** out, const FilterRect* image, uint32_t mode,
                                               uint32_t amount, uint32_t radius, uint32_t threshold, uint32_t flags) {
    std::lock_guard<std::recursive_mutex> hold(lock);
    auto* filter = new (std::nothrow) SharpenFilter(this);
    if (!filter) return VrelSharpenErrSetup;
    const VrelSharpenStatus s = filter->Setup(image, mode, amount, radius, threshold, flags);
    if (s != VrelSharpenOK) {
        delete filter;
        return s;
    }
    *out = filter;
    ++openFilters;
    return VrelSharpenOK;
}

bool SharpenLibrary::FilterReleased() {
    std::lock_guard<std::recursive_mutex> hold(lock);
    if (openFilters > 0) --openFilters;
    // With two filters open on a terminated library, the first release answers false and the
    // second true; the caller then deletes the library, after this lock is let go.
    if (!terminated || openFilters > 0) return false;
    UnloadPlugIn();
    return true;
}
