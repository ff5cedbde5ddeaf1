/*
 * Creates the single driver state on first use, with its FireWire starter set, and bounds its
 * memory count.
 */
#include "DriverState.h"

#include "CameraHandleMap.h"
#include "DriverSettings.h"
#include "FireWireStartup.h"
#include "ImageHandleMap.h"
#include "RevAvazCameraManager.h"

#include <algorithm>
#include <limits>

namespace lumora::vq {

DriverState::~DriverState() = default;

void DriverState::ChangeMemory(int64_t delta) {
    // Widened first, so a 32-bit delta cannot overflow before the clamp.
    const int64_t result = int64_t(memoryUsage) + delta;
    memoryUsage = int32_t(std::clamp<int64_t>(result, 0, std::numeric_limits<int32_t>::max()));
}

DriverState& Driver() {
    static DriverState state{.startFireWire = StartFireWireManager};
    return state;
}

} // namespace lumora::vq
