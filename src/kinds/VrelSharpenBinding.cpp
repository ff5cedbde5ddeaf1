/*
 * Fills a table of function pointers from a library opened by name, and empties it again. The
 * table owns the module from the moment it opens, so a load that stops at an absent export still
 * has to be followed by UnloadVrelSharpenLib.
 */
#include "VrelSharpenBinding.h"

#include "DynamicModule.h"
#include "Win32Error.h"

#include <cerrno>
#include <cstring>

namespace NimbalCore {

namespace {

// The order must match the fields of VrelSharpenProcs, since addresses are stored by position.
constexpr const char* kExports[11] = {"VrelSharpenInitializeLibrary",
                                      "VrelSharpenTerminateLibrary",
                                      "VrelSharpenCreateSharpenFilter",
                                      "VrelSharpenReleaseFilter",
                                      "VrelSharpenGetBufferSizes",
                                      "VrelSharpenSetStripRects",
                                      "VrelSharpenStrip",
                                      "VrelSharpenGetAttributeInfo",
                                      "VrelSharpenGetAttributeValue",
                                      "VrelSharpenSetAttributeValue",
                                      "VrelSharpenStripWithProgress"};

// The table as the twelve pointer-sized entries it is laid out as.
void** entries(VrelSharpenProcs* procs) { return reinterpret_cast<void**>(procs); }

} // namespace

int32_t LoadVrelSharpenLib(const char* name, VrelSharpenProcs* procs) {
    errno = 0;
    if (!name || !procs) return VrelBindMissingArgument;
    // The table must not still hold a module, as clearing it loses the pointer needed to free it.
    std::memset(procs, 0, sizeof *procs);
    uint32_t error = 0;
    std::unique_ptr<lumora::DynamicModule> module = lumora::DynamicModule::load(name, error);
    if (!module) return VrelBindNotLoadable;
    lumora::DynamicModule* m = module.release();
    procs->module = m;
    for (int32_t i = 0; i < 11; ++i) {
        void* address = m->symbol(kExports[i], error);
        // A lookup that fails without an error code must not return 0, which would read as
        // success.
        if (!address) return int32_t(error ? error : lumora::win32::ERROR_GEN_FAILURE);
        // Entry 0 is the module, so export 0 goes to entry 1 (initialize) and export 10 to entry
        // 11 (stripWithProgress).
        entries(procs)[i + 1] = address;
    }
    return 0;
}

int32_t UnloadVrelSharpenLib(VrelSharpenProcs* procs) {
    errno = 0;
    if (!procs) return VrelBindMissingArgument;
    delete static_cast<lumora::DynamicModule*>(procs->module);
    std::memset(procs, 0, sizeof *procs);
    return 0;
}

} // namespace NimbalCore
