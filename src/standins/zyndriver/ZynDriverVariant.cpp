// One build of the stand-in driver over the body compiled once.
#include "ZynDriverVariant.h"

#ifndef ZYN_FAMILY
#define ZYN_FAMILY 3
#endif
#ifndef ZYN_FAULT
#define ZYN_FAULT 0
#endif
#ifndef ZYN_OWN_EXTENSION_ONLY
#define ZYN_OWN_EXTENSION_ONLY 0
#endif

// The one fault that changes the export table, so the preprocessor decides.
#define ZYN_FAULT_NO_KELVIN 3
static_assert(static_cast<int32_t>(zyn::DriverFault::NoKelvin) == ZYN_FAULT_NO_KELVIN);

const zyn::DriverVariant zyn::kDriverVariant{static_cast<zyn::DriverFamily>(ZYN_FAMILY),
                                             static_cast<zyn::DriverFault>(ZYN_FAULT), ZYN_OWN_EXTENSION_ONLY != 0};

#if ZYN_FAULT != ZYN_FAULT_NO_KELVIN
extern "C" VREL_EXPORT int32_t VrelSampleBalanceKelvin(int32_t imageRef, int32_t reserved, const DriverRect* sample,
                                                       int32_t lighting, int32_t* kelvin) {
    return zyn::SampleBalanceKelvin(imageRef, reserved, sample, lighting, kelvin);
}
#endif
