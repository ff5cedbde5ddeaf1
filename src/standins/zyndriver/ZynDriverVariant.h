// What tells one build of the stand-in driver from another. The body
// (ZynDriver.cpp) is compiled once; each driver links it with a small file of
// its own (ZynDriverVariant.cpp, compiled with ZYN_FAMILY, ZYN_FAULT and
// ZYN_OWN_EXTENSION_ONLY) that defines the variant and the exports that differ.
#pragma once

#include "VrelDriver.h"

#include <cstdint>

namespace zyn {

// The model codes a build accepts.
enum class DriverFamily : int32_t { Wren3 = 0, Plover = 1, Wren4 = 2, Any = 3 };

// One misbehaviour, for tests.
enum class DriverFault : int32_t {
    None = 0,
    InitRefused = 1, // Initialize answers 101
    Init108 = 2,     // Initialize answers 108
    NoKelvin = 3,    // a required export is missing
    Rect102 = 4,     // GetImageRectangle answers 102
    RectFail = 5,    // GetImageRectangle answers an unknown failure
    Slow = 6,        // slow rows, progress every row
    OneRef = 7,      // fails when two threads use one image reference
};

struct DriverVariant {
    DriverFamily family;
    DriverFault fault;
    // The folder plug-in reads only files of its own extension (".zpx"); the
    // named drivers and the fault variants read the container under any name.
    bool ownExtensionOnly;
};

extern const DriverVariant kDriverVariant;

// The body of the export a fault variant leaves out.
int32_t SampleBalanceKelvin(int32_t imageRef, int32_t reserved, const DriverRect* sample, int32_t lighting,
                            int32_t* kelvin);

} // namespace zyn
