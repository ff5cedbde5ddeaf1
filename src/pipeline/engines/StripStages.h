#pragma once
// The stages and buffers that each thread working the strips of a raw
// engine's rendering has of its own: the job's are made by its set-up, a
// lane's again as the job's were (RawEngine::MakeLaneStages). The tables the
// stages read are the engine's, filled once by the job's set-up.
#include <memory>

#include "CfaTableStage.h"
#include "ColorTransformStage.h"
#include "Demosaicer.h"
#include "EngineBlock.h"
#include "LutStage.h"
#include "OutputStage.h"
#include "SharpenStage.h"

namespace lumora::engine {

struct StripStages {
    // The stages in their order along a strip: the mosaic noise filter, the
    // white balance, the demosaicer, the sharpening, the linear table, the
    // colour transform and the packer.
    CfaTableStage cfaStage;
    LutStage whiteBalanceStage;
    std::unique_ptr<Demosaicer> demosaicer;
    SharpenStage sharpenStage;
    LutStage linearTableStage;
    ColorTransformStage transform;
    OutputStage output;
    // The raw strip, the demosaiced planes and the fourth plane of the
    // four-channel packing types.
    Block<int16_t> rawStrip, planes[3], fourthPlane;

    // The planes the sizes give, with the fourth for a four-channel packing
    // type; false when memory ran out.
    bool AllocatePlanes(const StripBufferSizes& sizes, uint32_t packingType) {
        return engine::AllocatePlanes(sizes, planes, IsFourChannel(packingType) ? &fourthPlane : nullptr);
    }
    // Lets go of every buffer, once one of them could not be had.
    void FreeBuffers() {
        rawStrip.reset();
        for (auto& plane : planes) plane.reset();
        fourthPlane.reset();
    }
};

} // namespace lumora::engine
