// The library's exports: each checks its arguments, does its work through
// SharpenLibrary or SharpenFilter and answers 729 for any exception.
#include "SharpenFilter.h"
#include "SharpenLibrary.h"

#include <new>

namespace {

// Runs the body of an export and turns whatever it throws, such as a std::system_error from a
// mutex, into VrelSharpenErrException.
template <typename Fn> VrelSharpenStatus guarded(Fn&& fn) {
    try {
        return fn();
    } catch (...) {
        // No exception may leave a C export: it becomes a status.
        return VrelSharpenErrException;
    }
}

// The null test comes first so that a missing filter gets its own status; a pointer that IsAlive
// does not know answers VrelSharpenErrNoPlugIn.
VrelSharpenStatus checkFilter(const SharpenFilter* filter) {
    if (!filter) return VrelSharpenErrNullFilter;
    if (!SharpenFilter::IsAlive(filter)) return VrelSharpenErrNoPlugIn;
    return VrelSharpenOK;
}

void destroy(SharpenLibrary* library) { delete library; }

} // namespace

extern "C" {

// The caller's pointer is set to null first and receives the library only once the plug-in is
// loaded. On a failed load the library is deleted here, so the caller has nothing to terminate.
VrelSharpenStatus VrelSharpenInitializeLibrary(int32_t reserved, SharpenLibrary** out) {
    return guarded([&]() -> VrelSharpenStatus {
        if (!out) return VrelSharpenErrNullArgument;
        *out = nullptr;
        auto* library = new (std::nothrow) SharpenLibrary;
        if (!library) return VrelSharpenErrNoLibraryMemory;
        const VrelSharpenStatus s = library->LoadPlugIn(reserved);
        if (s != VrelSharpenOK) {
            destroy(library);
            return s;
        }
        *out = library;
        return VrelSharpenOK;
    });
}

// The caller's handle is cleared whether or not the library could go. With filters still open the
// answer is VrelSharpenErrTerminate, yet the caller must not terminate again: the library now
// belongs to its last filter.
VrelSharpenStatus VrelSharpenTerminateLibrary(SharpenLibrary** in) {
    return guarded([&]() -> VrelSharpenStatus {
        if (!in) return VrelSharpenErrNullArgument;
        SharpenLibrary* library = *in;
        if (!library) return VrelSharpenErrNoPlugIn;
        VrelSharpenStatus s;
        // A local copy of the decision, because once the lock is released the last filter may go
        // on another thread and take the library with it.
        bool keep = false;
        {
            // This block ends before destroy: the mutex is a member of the library and must be
            // unlocked before it is deleted.
            std::lock_guard<std::recursive_mutex> hold(library->lock);
            s = library->UnloadPlugIn();
            // Filters still open keep the library and its plug-in: the last
            // of them to be released unloads and destroys both.
            if (s == VrelSharpenErrOpenFilters) keep = library->terminated = true;
        }
        if (!keep) destroy(library);
        *in = nullptr;
        return s == VrelSharpenOK ? VrelSharpenOK : VrelSharpenErrTerminate;
    });
}

// Only the two pointers this call uses itself are checked here; the image and the settings go on
// to the filter's Setup, whose status comes back unchanged. On failure *out stays null.
VrelSharpenStatus VrelSharpenCreateSharpenFilter(SharpenLibrary* library, SharpenFilter** out, const FilterRect* image,
                                                 uint32_t mode, uint32_t amount, uint32_t radius, uint32_t threshold,
                                                 uint32_t flags) {
    return guarded([&]() -> VrelSharpenStatus {
        if (!library || !out) return VrelSharpenErrNullArgument;
        *out = nullptr;
        return library->CreateFilter(out, image, mode, amount, radius, threshold, flags);
    });
}

VrelSharpenStatus VrelSharpenReleaseFilter(SharpenFilter** in) {
    return guarded([&]() -> VrelSharpenStatus {
        if (!in) return VrelSharpenErrNullArgument;
        SharpenFilter* filter = *in;
        if (!filter) return VrelSharpenErrNullFilter;
        if (!SharpenFilter::IsAlive(filter)) return VrelSharpenErrNoPlugIn;
        // Release answers a library only when it was terminated earlier and this was its last open
        // filter. The filter is deleted before that library because it holds a pointer to it.
        SharpenLibrary* orphaned = filter->Release();
        delete filter;
        if (orphaned) destroy(orphaned);
        *in = nullptr;
        return VrelSharpenOK;
    });
}

// After the filter check, the status is the filter's own, as in the three strip exports that
// follow.
VrelSharpenStatus VrelSharpenGetBufferSizes(SharpenFilter* filter, const FilterRect* strip, uint32_t* input,
                                            uint32_t* work, uint32_t* output) {
    return guarded([&]() -> VrelSharpenStatus {
        const VrelSharpenStatus s = checkFilter(filter);
        return s != VrelSharpenOK ? s : filter->GetBufferSizes(strip, input, work, output);
    });
}

VrelSharpenStatus VrelSharpenSetStripRects(SharpenFilter* filter, const FilterRect* strip, FilterRect* source) {
    return guarded([&]() -> VrelSharpenStatus {
        const VrelSharpenStatus s = checkFilter(filter);
        return s != VrelSharpenOK ? s : filter->SetStripRects(strip, source);
    });
}

VrelSharpenStatus VrelSharpenStrip(SharpenFilter* filter, void* work, const FilterRect* strip,
                                   const VrelSharpenPlanes* destination, const VrelSharpenPlanes* source) {
    return guarded([&]() -> VrelSharpenStatus {
        const VrelSharpenStatus s = checkFilter(filter);
        return s != VrelSharpenOK ? s : filter->Strip(work, strip, destination, source);
    });
}

VrelSharpenStatus VrelSharpenStripWithProgress(SharpenFilter* filter, void* work, const FilterRect* strip,
                                               const VrelSharpenPlanes* destination, const VrelSharpenPlanes* source,
                                               VrelSharpenProgressProc progress, void* user) {
    return guarded([&]() -> VrelSharpenStatus {
        const VrelSharpenStatus s = checkFilter(filter);
        return s != VrelSharpenOK ? s : filter->StripWithProgress(work, strip, destination, source, progress, user);
    });
}

// The variable arguments are never read. A live filter answers VrelSharpenErrNoAttributes whatever
// is asked, and a null or released one gets the status of checkFilter, as in the next two exports.
VrelSharpenStatus VrelSharpenGetAttributeInfo(SharpenFilter* filter, ...) {
    const VrelSharpenStatus s = checkFilter(filter);
    return s != VrelSharpenOK ? s : VrelSharpenErrNoAttributes;
}

VrelSharpenStatus VrelSharpenGetAttributeValue(SharpenFilter* filter, ...) {
    const VrelSharpenStatus s = checkFilter(filter);
    return s != VrelSharpenOK ? s : VrelSharpenErrNoAttributes;
}

VrelSharpenStatus VrelSharpenSetAttributeValue(SharpenFilter* filter, ...) {
    const VrelSharpenStatus s = checkFilter(filter);
    return s != VrelSharpenOK ? s : VrelSharpenErrNoAttributes;
}

} // extern "C"
