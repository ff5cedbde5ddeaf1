#pragma once
// What a rendering of the raw engines decided in its set-up and every thread
// that works its strips reads. A lane takes over its job's settings whole, as
// a copy of its own: the output pointer and the clip record change as it
// works.
#include <cstdint>

#include "ProcessingModes.h"
#include "SdkRenderer.h"
#include "StripBufferSizes.h"
#include "StripPlan.h"
#include "VqImageBuffer.h"
#include "VqRect.h"

namespace lumora::engine {

struct StripSettings {
    // The caller's request: its buffer record, the output window and the
    // subsample factor.
    const ImageBufferRecord* bufferRecord = nullptr;
    SdkRect outputWindow{};
    int32_t subsample = 1;
    // The output: the packing type with its bytes per sample and channels,
    // and the output pointer, where the strip being worked is packed.
    uint32_t packingType = 0;
    int32_t bytesPerSample = 0, channels = 0;
    uint8_t* out = nullptr;
    // The stage modes of the working type, what the demosaicer and the colour
    // transform are made from, and the sharpening switch.
    ProcessingModes modes;
    SdkRenderer::StageChoice stageChoice;
    int32_t sharpenSwitch = 1;
    // The strips: how the window is cut into them, whether there is only one,
    // and the bytes of their working buffers.
    StripPlan plan{};
    bool singleStrip = false;
    StripBufferSizes bufferSizes;
};

} // namespace lumora::engine
