#pragma once
// What an adjustment dialog changes on its document while it previews, and
// how it takes the images back: the document's setters, each applying one
// group of values to the document's image or to every selected image.
#include "ImageProcessParam.h"

#include <array>
#include <cstdint>

class AdjustmentTarget {
public:
    virtual ~AdjustmentTarget() = default;
    // Exposure in tenths of a stop; levels (shadow, midtone, highlight in
    // stops) or null when only the exposure changes.
    virtual void SetExposureAndTone(int tenths, const float* levels) = 0;
    virtual void SetWhitePoint(int kelvin) = 0;
    // Cyan-red, magenta-green, yellow-blue: into the triple that each
    // image's own balance lighting selects.
    virtual void SetColorBalance(const std::array<int16_t, 3>& triple) = 0;
    virtual void SetLensOptimization(int strength) = 0;
    // The noise-reduction type with its values: the expert strength for the
    // expert type, else the strength and, on each image whose types include
    // the advanced or moire radius types, the radius percent.
    virtual void SetNoiseReduction(NimbalCore::ImageProcessParam::NoiseReductionMode type, int strength,
                                   int radiusPercent, int expertStrength) = 0;
    // The three sharpening values; each image keeps its sharpening mode.
    virtual void SetSharpening(int amount, int radiusTenths, int threshold) = 0;
    // The images as the newest undo step holds them; pop drops the step.
    virtual void RevertLastUndo(bool pop) = 0;
};
